/*
 * Helpers the fuzz harnesses share. prepare builds one application object for the whole process
 * and, when the corpus folder is missing or empty, fills it with seeds. scratchFolder hands out
 * one temporary folder that lasts for the process, pictureBytes encodes a plain red picture for
 * seeds, and check aborts so that libFuzzer keeps the failing input.
 */
#include "FuzzSupport.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace quenlark::fuzz {

namespace {

QString firstCorpusFolder(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i) {
        // The first argument not starting with '-' is taken as the corpus folder, and flags are
        // skipped: for "fuzz -runs=10 corpus", the result is "corpus".
        if (argv[i][0] != '-')
            return QFile::decodeName(argv[i]);
    }
    return {};
}

} // namespace

void prepare(int *argc, char ***argv, const QList<QByteArray> &seeds, Application application)
{
    // These are static because QCoreApplication keeps a reference to argc and argv, which must
    // outlive it; a static is also built only once, however often prepare runs.
    static int appArgc = 1;
    static char *appArgv[] = {(*argv)[0], nullptr};
    static const std::unique_ptr<QCoreApplication> app =
        application == Application::Widgets ? std::make_unique<QApplication>(appArgc, appArgv)
                                            : std::make_unique<QCoreApplication>(appArgc, appArgv);

    const QString corpus = firstCorpusFolder(*argc, *argv);
    if (corpus.isEmpty())
        return;
    QDir dir(corpus);
    // A folder with any entry is left alone, so an existing corpus is never mixed with or
    // overwritten by seeds.
    if (dir.exists() && !dir.isEmpty())
        return;
    QDir().mkpath(corpus);
    for (qsizetype i = 0; i < seeds.size(); ++i) {
        // Numbers are padded to three digits (seed-000, seed-007); a file that fails to open is
        // skipped without notice.
        QFile file(dir.filePath(QStringLiteral("seed-%1").arg(i, 3, 10, QLatin1Char('0'))));
        if (file.open(QIODevice::WriteOnly))
            file.write(seeds.at(i));
    }
    std::fprintf(stderr, "quenlark fuzz: wrote %d generated seeds to %s\n", int(seeds.size()),
                 qPrintable(corpus));
}

QString scratchFolder()
{
    // The folder lives until the static is destroyed at exit.
    static const std::unique_ptr<QTemporaryDir> dir = std::make_unique<QTemporaryDir>();
    return dir->path();
}

QByteArray pictureBytes(const char *format, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

void check(bool condition, const char *what)
{
    if (condition)
        return;
    std::fprintf(stderr, "quenlark fuzz: check failed: %s\n", what);
    std::abort();
}

} // namespace quenlark::fuzz
