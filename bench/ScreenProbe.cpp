// Measures a video player from outside, the way a user sees it:
//   first frame  - time from starting the process to the clip's pixels on the
//                  X screen (the root window is grabbed through shared memory
//                  and searched for the clip's marker colour);
//   playback CPU - CPU seconds of the process (and of children it reaped) over
//                  a window of steady playback that starts a settle time after
//                  the first frame;
//   peak memory  - the process's peak resident set (VmHWM);
//   shown frames - distinct pictures on the screen per second, right after the
//                  CPU window (a check that both players really play).
// The player is not instrumented. Output: one line of key=value pairs.
//
// Usage: quenlark_bench_probe [options] -- program [args...]
//   --marker RRGGBB     marker colour (default FF00FF)
//   --tolerance N       per-channel tolerance (default 40)
//   --min-pixels N      marker pixels that count as "shown" (default 20000)
//   --timeout-ms N      give up waiting for the first frame (default 30000)
//   --settle-ms N       wait after the first frame before the CPU window (1000)
//   --window-ms N       length of the CPU window (default 5000)
//   --fps-ms N          length of the shown-frames check (default 1000, 0 = off)
//   --poll-ms N         pause between screen grabs while waiting (default 4)
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

struct Options
{
    uint32_t marker = 0xFF00FF;
    int tolerance = 40;
    long minPixels = 20000;
    long timeoutMs = 30000;
    long settleMs = 1000;
    long windowMs = 5000;
    long fpsMs = 1000;
    long pollMs = 4;
    std::vector<char *> command;
};

double nowSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void sleepMs(long ms)
{
    if (ms <= 0)
        return;
    timespec ts{ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&ts, &ts) != 0) {
    }
}

void sleepUntil(double deadline)
{
    const double left = deadline - nowSeconds();
    if (left > 0)
        sleepMs(long(left * 1000.0));
}

class ScreenGrabber
{
public:
    bool open()
    {
        display_ = XOpenDisplay(nullptr);
        if (!display_) {
            std::fprintf(stderr, "probe: cannot open the X display\n");
            return false;
        }
        if (!XShmQueryExtension(display_)) {
            std::fprintf(stderr, "probe: the X server has no MIT-SHM\n");
            return false;
        }
        const int screen = DefaultScreen(display_);
        root_ = RootWindow(display_, screen);
        width_ = DisplayWidth(display_, screen);
        height_ = DisplayHeight(display_, screen);
        image_ = XShmCreateImage(display_, DefaultVisual(display_, screen), DefaultDepth(display_, screen),
                                 ZPixmap, nullptr, &shm_, width_, height_);
        if (!image_ || image_->bits_per_pixel != 32) {
            std::fprintf(stderr, "probe: needs a 24/32-bit screen\n");
            return false;
        }
        shm_.shmid = shmget(IPC_PRIVATE, size_t(image_->bytes_per_line) * height_, IPC_CREAT | 0600);
        if (shm_.shmid < 0)
            return false;
        shm_.shmaddr = image_->data = static_cast<char *>(shmat(shm_.shmid, nullptr, 0));
        shm_.readOnly = False;
        if (!XShmAttach(display_, &shm_))
            return false;
        XSync(display_, False);
        // Marked for removal now; it lives until both sides detach.
        shmctl(shm_.shmid, IPC_RMID, nullptr);
        return true;
    }

    ~ScreenGrabber()
    {
        if (display_ && image_) {
            XShmDetach(display_, &shm_);
            XDestroyImage(image_);
            shmdt(shm_.shmaddr);
        }
        if (display_)
            XCloseDisplay(display_);
    }

    bool grab() { return XShmGetImage(display_, root_, image_, 0, 0, AllPlanes); }

    // Marker pixels, counted on every second pixel of every second row and
    // scaled back up.
    long countMarker(uint32_t marker, int tolerance) const
    {
        const int mr = int(marker >> 16 & 0xFF), mg = int(marker >> 8 & 0xFF), mb = int(marker & 0xFF);
        long hits = 0;
        for (int y = 0; y < height_; y += 2) {
            const auto *row = reinterpret_cast<const uint32_t *>(image_->data + size_t(y) * image_->bytes_per_line);
            for (int x = 0; x < width_; x += 2) {
                const uint32_t p = row[x];
                const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
                if (std::abs(r - mr) <= tolerance && std::abs(g - mg) <= tolerance && std::abs(b - mb) <= tolerance)
                    ++hits;
            }
        }
        return hits * 4;
    }

    // FNV-1a over a sparse sample of the screen: equal pictures hash equal.
    uint64_t fingerprint() const
    {
        uint64_t h = 1469598103934665603ULL;
        for (int y = 0; y < height_; y += 3) {
            const auto *row = reinterpret_cast<const uint32_t *>(image_->data + size_t(y) * image_->bytes_per_line);
            for (int x = 0; x < width_; x += 3) {
                h ^= row[x] & 0xFFFFFF;
                h *= 1099511628211ULL;
            }
        }
        return h;
    }

private:
    Display *display_ = nullptr;
    Window root_ = 0;
    int width_ = 0;
    int height_ = 0;
    XImage *image_ = nullptr;
    XShmSegmentInfo shm_{};
};

// utime + stime + cutime + cstime of a process, in seconds.
double processCpuSeconds(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE *file = std::fopen(path, "r");
    if (!file)
        return -1;
    char buffer[4096];
    const size_t n = std::fread(buffer, 1, sizeof buffer - 1, file);
    std::fclose(file);
    buffer[n] = '\0';
    // The command name may hold blanks and parentheses: fields start after the last ')'.
    const char *p = std::strrchr(buffer, ')');
    if (!p)
        return -1;
    p += 2;
    unsigned long long fields[20] = {};
    // Fields 3..17: state, ppid, pgrp, session, tty, tpgid, flags, minflt,
    // cminflt, majflt, cmajflt, utime, stime, cutime, cstime.
    char state = 0;
    if (std::sscanf(p, "%c %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu %llu", &state,
                    &fields[0], &fields[1], &fields[2], &fields[3], &fields[4], &fields[5], &fields[6], &fields[7],
                    &fields[8], &fields[9], &fields[10], &fields[11], &fields[12], &fields[13])
        != 15)
        return -1;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return double(fields[10] + fields[11] + fields[12] + fields[13]) / ticks;
}

long statusKb(pid_t pid, const char *key)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/status", int(pid));
    FILE *file = std::fopen(path, "r");
    if (!file)
        return -1;
    char line[256];
    long value = -1;
    const size_t keyLength = std::strlen(key);
    while (std::fgets(line, sizeof line, file)) {
        if (std::strncmp(line, key, keyLength) == 0 && line[keyLength] == ':') {
            value = std::strtol(line + keyLength + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(file);
    return value;
}

bool childExited(pid_t pid, int *status)
{
    return waitpid(pid, status, WNOHANG) == pid;
}

void stopChild(pid_t pid)
{
    int status = 0;
    if (childExited(pid, &status))
        return;
    kill(pid, SIGTERM);
    const double deadline = nowSeconds() + 3.0;
    while (nowSeconds() < deadline) {
        if (childExited(pid, &status))
            return;
        sleepMs(20);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

bool parseOptions(int argc, char **argv, Options &options)
{
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (i + 1 >= argc)
            return false;
        const char *value = argv[++i];
        if (arg == "--marker")
            options.marker = uint32_t(std::strtoul(value, nullptr, 16));
        else if (arg == "--tolerance")
            options.tolerance = std::atoi(value);
        else if (arg == "--min-pixels")
            options.minPixels = std::atol(value);
        else if (arg == "--timeout-ms")
            options.timeoutMs = std::atol(value);
        else if (arg == "--settle-ms")
            options.settleMs = std::atol(value);
        else if (arg == "--window-ms")
            options.windowMs = std::atol(value);
        else if (arg == "--fps-ms")
            options.fpsMs = std::atol(value);
        else if (arg == "--poll-ms")
            options.pollMs = std::atol(value);
        else
            return false;
    }
    for (; i < argc; ++i)
        options.command.push_back(argv[i]);
    options.command.push_back(nullptr);
    return options.command.size() > 1;
}

} // namespace

int main(int argc, char **argv)
{
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--marker RRGGBB] [--settle-ms N] [--window-ms N] ... -- program [args]\n",
                     argv[0]);
        return 2;
    }
    ScreenGrabber screen;
    if (!screen.open())
        return 2;

    // A picture left over from the previous run would count as this run's frame.
    const double clearDeadline = nowSeconds() + 5.0;
    while (true) {
        if (!screen.grab())
            return 2;
        if (screen.countMarker(options.marker, options.tolerance) < options.minPixels)
            break;
        if (nowSeconds() > clearDeadline) {
            std::fprintf(stderr, "probe: the marker is on screen before the start\n");
            return 2;
        }
        sleepMs(50);
    }

    pid_t pid = 0;
    const double start = nowSeconds();
    // A harness started here can stamp its own steps on the same clock.
    {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        const std::string spawnNs = std::to_string((long long)ts.tv_sec * 1000000000LL + ts.tv_nsec);
        setenv("QUENLARK_BENCH_SPAWN_NS", spawnNs.c_str(), 1);
    }
    if (posix_spawnp(&pid, options.command[0], nullptr, nullptr, options.command.data(), environ) != 0) {
        std::fprintf(stderr, "probe: cannot start %s\n", options.command[0]);
        return 2;
    }

    int status = 0;
    double firstFrame = -1;
    while (nowSeconds() - start < double(options.timeoutMs) / 1000.0) {
        if (childExited(pid, &status)) {
            std::fprintf(stderr, "probe: %s exited before its first frame\n", options.command[0]);
            return 1;
        }
        if (!screen.grab())
            break;
        if (screen.countMarker(options.marker, options.tolerance) >= options.minPixels) {
            firstFrame = nowSeconds() - start;
            break;
        }
        sleepMs(options.pollMs);
    }
    if (firstFrame < 0) {
        std::fprintf(stderr, "probe: no first frame within %ld ms\n", options.timeoutMs);
        stopChild(pid);
        return 1;
    }

    const double firstFrameAt = start + firstFrame;
    sleepUntil(firstFrameAt + double(options.settleMs) / 1000.0);
    const double cpu0 = processCpuSeconds(pid);
    const double t0 = nowSeconds();
    sleepUntil(t0 + double(options.windowMs) / 1000.0);
    const double cpu1 = processCpuSeconds(pid);
    const double t1 = nowSeconds();

    // Distinct pictures per second, sampled faster than the clip's frame rate.
    double shownFps = -1;
    if (options.fpsMs > 0) {
        uint64_t last = 0;
        long changes = 0;
        const double f0 = nowSeconds();
        const double fEnd = f0 + double(options.fpsMs) / 1000.0;
        bool first = true;
        while (nowSeconds() < fEnd) {
            if (!screen.grab())
                break;
            const uint64_t h = screen.fingerprint();
            if (!first && h != last)
                ++changes;
            first = false;
            last = h;
            sleepMs(2);
        }
        shownFps = double(changes) / (nowSeconds() - f0);
    }
    const bool stillShown = screen.grab() && screen.countMarker(options.marker, options.tolerance) >= options.minPixels;

    const long peakKb = statusKb(pid, "VmHWM");
    const long rssKb = statusKb(pid, "VmRSS");
    const bool alive = !childExited(pid, &status);
    stopChild(pid);

    // Leave a clean screen for the next run.
    const double goneDeadline = nowSeconds() + 5.0;
    while (nowSeconds() < goneDeadline && screen.grab()
           && screen.countMarker(options.marker, options.tolerance) >= options.minPixels)
        sleepMs(50);

    if (!alive || cpu0 < 0 || cpu1 < 0) {
        std::fprintf(stderr, "probe: %s ended during the measurement\n", options.command[0]);
        return 1;
    }
    std::printf("first_frame_ms=%.1f cpu_s=%.3f cpu_pct=%.1f peak_rss_kb=%ld rss_kb=%ld shown_fps=%.1f "
                "still_shown=%d\n",
                firstFrame * 1000.0, cpu1 - cpu0, 100.0 * (cpu1 - cpu0) / (t1 - t0), peakKb, rssKb, shownFps,
                stillShown ? 1 : 0);
    return 0;
}
