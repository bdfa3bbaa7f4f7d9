// Runs yt-dlp for libmpv's web-video hook without putting a page's secrets
// on its command line, where every user of the machine can read them.
//
// libmpv runs "<this> <options...> --quenlark-ytdlp <yt-dlp> ... -- <address>".
// The engine hands every address as a reference, "quenlark-web-ref:<file>":
// the file (the user's own, readable by the user alone) holds the real
// address, whose query values may be secrets whatever they are called. We
// read and remove it, then run yt-dlp with "--batch-file -" and hand it the
// address through a pipe, as one line. Anything else after "--" is passed
// on as it came.
//
// The engine points libmpv's hook at us as it starts, before the player has
// looked for yt-dlp: until it is told where yt-dlp is, we run the one beside
// us, or else the first on PATH.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <csignal>
#include <unistd.h>
#include <vector>

namespace {

const char kProgramOption[] = "--quenlark-ytdlp";
const char kReference[] = "quenlark-web-ref:";

bool readReference(const std::string &file, std::string &address)
{
    const int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == getuid()
              && (info.st_mode & 077) == 0;
    char buffer[4096];
    ssize_t got = 0;
    while (ok && (got = read(fd, buffer, sizeof buffer)) > 0)
        address.append(buffer, size_t(got));
    close(fd);
    unlink(file.c_str());
    return ok && got == 0 && !address.empty();
}

// yt-dlp in our own folder, or empty.
std::string besideUs()
{
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return std::string();
    std::string folder(self, size_t(length));
    folder.erase(folder.rfind('/') + 1);
    const std::string program = folder + "yt-dlp";
    return access(program.c_str(), X_OK) == 0 ? program : std::string();
}

bool writeAll(int fd, const std::string &text)
{
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        done += size_t(wrote);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    std::string program;
    std::vector<std::string> arguments;
    std::string address;
    bool hasReference = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == kProgramOption && i + 1 < argc) {
            program = argv[++i];
        } else if (argument == "--" && i + 2 == argc
                   && std::strncmp(argv[i + 1], kReference, sizeof kReference - 1) == 0) {
            if (!readReference(argv[i + 1] + sizeof kReference - 1, address)) {
                std::fprintf(stderr, "quenlark-ytdl: the address could not be read\n");
                return 2;
            }
            hasReference = true;
            break;
        } else {
            arguments.push_back(argument);
        }
    }
    if (program.empty() && arguments.size() == 1 && arguments[0] == "--version") {
        // libmpv's hook asks the version alone, without its options, after a
        // failure it blames on an old yt-dlp: the one on PATH answers.
        char name[] = "yt-dlp";
        char option[] = "--version";
        char *version[] = {name, option, nullptr};
        execvp(name, version);
        return 127;
    }
    // Not told: the one beside us, else PATH's (execvp below looks it up).
    const bool told = !program.empty();
    if (!told)
        program = besideUs();
    const bool onPath = program.empty();
    if (onPath)
        program = "yt-dlp";
    if (told && program[0] != '/') {
        std::fprintf(stderr, "quenlark-ytdl: no yt-dlp given\n");
        return 2;
    }
    if (hasReference) {
        arguments.push_back("--batch-file");
        arguments.push_back("-");
    }
    std::vector<char *> list;
    list.push_back(program.data());
    for (std::string &argument : arguments)
        list.push_back(argument.data());
    list.push_back(nullptr);

    if (!hasReference) {
        onPath ? execvp(program.c_str(), list.data()) : execv(program.c_str(), list.data());
        std::perror("quenlark-ytdl");
        return 127;
    }

    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        return 2;
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child < 0)
        return 2;
    if (child == 0) {
        // libmpv stops a hook by killing us; yt-dlp goes with us.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(127);
        dup2(pipeEnds[0], STDIN_FILENO);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        onPath ? execvp(program.c_str(), list.data()) : execv(program.c_str(), list.data());
        _exit(127);
    }
    close(pipeEnds[0]);
    signal(SIGPIPE, SIG_IGN);
    // yt-dlp reads one address a line: a line break in it (a typed password
    // may hold one) would make two.
    std::string line;
    for (const char c : address) {
        if (c == '\n')
            line += "%0A";
        else if (c == '\r')
            line += "%0D";
        else
            line += c;
    }
    writeAll(pipeEnds[1], line + "\n");
    close(pipeEnds[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
