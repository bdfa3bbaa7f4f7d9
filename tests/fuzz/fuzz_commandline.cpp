// The command line: NUL-separated arguments. Every file that comes back is an
// address with a scheme or an absolute, cleaned path.
#include "FuzzSupport.h"

#include "app/CommandLine.h"
#include "base/FileNames.h"

#include <QDir>

using namespace quenlark::fuzz;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The seeds mix relative names, file: addresses with relative or host parts, a web address,
    // paths climbing with .., and the -- and -n options. NULs split one seed into several
    // arguments.
    const QList<QByteArray> seeds{
        literal("a.mkv"), literal("-n\0b c.mp4"), literal("../음악/./노래.flac"), literal("file:///tmp/a%20b.mkv"),
        literal("file:sub/clip.mkv"), literal("file://nas/share/a.mkv"), literal("https://example.com/watch?v=1"),
        literal(":../../etc/passwd"), literal("file::a/../../b.mp3"), literal("--\0-n.mkv"),
        literal("--new-window"), literal("file:%zz")};
    prepare(argc, argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QStringList arguments{QStringLiteral("quenlark")};
    // Each NUL-separated part becomes one argument after the program name; an input without NUL is
    // a single argument.
    for (const QByteArray &part : bytesOf(data, size).split('\0'))
        arguments << QString::fromUtf8(part);
    // Relative names resolve against this folder, so "../x" may climb above it but must still come
    // back absolute.
    const CommandLine::Result result = CommandLine::parse(arguments, QStringLiteral("/home/user/영상"));
    for (const QString &file : result.files) {
        // Addresses with a scheme are not checked. A plain path must start with '/' and equal its
        // cleanPath form: "/home/user/a/../b" would fail.
        if (FileNames::hasScheme(file))
            continue;
        check(file.startsWith(QLatin1Char('/')), "a relative file name");
        check(QDir::cleanPath(file) == file, "a file name with . or .. left in it");
    }
    return 0;
}
