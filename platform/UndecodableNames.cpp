/*
 * Counts the wanted files that Qt cannot list, working on raw directory descriptors: names that
 * are not UTF-8 in the folder itself, and every wanted file below a sub-folder whose name is not
 * UTF-8. countFiles opens the top folder and passes it to countIn. countIn owns each descriptor,
 * recurses with openat up to MaxDepth and closes each folder when its listing ends, even when
 * fdopendir fails.
 */
#include "platform/UndecodableNames.h"

#include <QByteArrayView>
#include <QFile>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace UndecodableNames {

namespace {

using Wanted = std::function<bool(const QByteArray &name)>;

enum class Kind { File, Folder, Other };

Kind kindOf(int folderFd, const dirent *entry)
{
    switch (entry->d_type) {
    case DT_REG: return Kind::File;
    case DT_DIR: return Kind::Folder;
    case DT_UNKNOWN: break; // some file systems do not tell: ask
    default: return Kind::Other;
    }
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW makes a link Other, so it is never followed, and a failed stat also
    // counts as Other.
    if (::fstatat(folderFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Kind::Other;
    return S_ISREG(st.st_mode) ? Kind::File : S_ISDIR(st.st_mode) ? Kind::Folder : Kind::Other;
}

// Takes `fd` over. `all`: every wanted file counts (the folder cannot be
// reached by name); otherwise only those whose own names are not UTF-8.
int countIn(int fd, const Wanted &wanted, bool all, int depth)
{
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return 0;
    }
    int count = 0;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith('.'))
            continue; // ".", ".." and hidden names
        const bool undecodable = !QByteArrayView(name).isValidUtf8();
        if (!all && !undecodable)
            continue;
        const Kind kind = kindOf(::dirfd(dir), entry);
        if (kind == Kind::File && wanted(name)) {
            ++count;
        } else if (kind == Kind::Folder && depth < MaxDepth) {
            const int child = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                count += countIn(child, wanted, true, depth + 1);
        }
    }
    ::closedir(dir);
    return count;
}

} // namespace

int countFiles(const QString &folder, const Wanted &wanted)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? 0 : countIn(fd, wanted, false, 0);
}

} // namespace UndecodableNames
