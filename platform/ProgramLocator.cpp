/*
 * locate() passes the real program folder and PATH to locateIn(). locateIn() looks for a bare name
 * beside the program first, then in each absolute PATH folder, and returns the first executable
 * regular file. start() launches only absolute paths, through QProcess with an argument list.
 * discard() and endWithOwner() cut a child's signals to its owner and kill it, then delete it
 * later or wait for it. runInBackground() lowers a child's priority.
 */
#include "platform/ProgramLocator.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtDebug>

#include <sys/resource.h>

namespace {

bool isRunnableFile(const QString &path)
{
    const QFileInfo info(path);
    // isFile() rejects directories, so an executable folder with the searched name is never
    // returned.
    return info.isFile() && info.isExecutable();
}

// A name with a folder part could walk out of the folders searched.
bool isBareName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && name != QLatin1String(".")
        && name != QLatin1String("..");
}

} // namespace

QString ProgramLocator::programFolder()
{
    return QCoreApplication::applicationDirPath();
}

QStringList ProgramLocator::pathFolders()
{
    const QString path = qEnvironmentVariable("PATH");
    // The separator is ':' here, so "/usr/bin::/bin" yields two folders; the empty entry is
    // dropped.
    return path.split(QDir::listSeparator(), Qt::SkipEmptyParts);
}

QString ProgramLocator::locateIn(const QString &name, Search search, const QString &programFolder,
                                 const QStringList &pathFolders)
{
    if (!isBareName(name))
        return {};
    // PathOnly skips this step, and ProgramFolderOnly skips the PATH loop below.
    if (search != Search::PathOnly && !programFolder.isEmpty()) {
        const QString bundled = QDir(programFolder).absoluteFilePath(name);
        if (isRunnableFile(bundled))
            return bundled;
    }
    if (search != Search::ProgramFolderOnly) {
        // PATH order decides: with "/usr/local/bin:/usr/bin" and ffmpeg in both,
        // /usr/local/bin/ffmpeg is returned.
        for (const QString &folder : pathFolders) {
            // A relative PATH entry would make the result depend on the
            // working directory: only absolute folders count.
            if (!QDir::isAbsolutePath(folder))
                continue;
            const QString candidate = QDir(folder).absoluteFilePath(name);
            if (isRunnableFile(candidate))
                return candidate;
        }
    }
    return {};
}

QString ProgramLocator::locate(const QString &name, Search search)
{
    return locateIn(name, search, programFolder(), pathFolders());
}

QString ProgramLocator::notFoundMessage(const QString &name)
{
    return QStringLiteral("%1 프로그램을 찾을 수 없습니다. 배포판의 %1 패키지를 설치하거나 "
                          "프로그램 폴더에 %1을(를) 넣어주세요.")
        .arg(name);
}

bool ProgramLocator::start(QProcess &process, const QString &program, const QStringList &arguments)
{
    if (program.isEmpty() || !QDir::isAbsolutePath(program)) {
        qWarning().noquote() << "[Program] 실행할 프로그램 경로가 올바르지 않습니다:" << program;
        return false;
    }
    process.setProgram(program);
    process.setArguments(arguments);
    // A true result means only that the start was requested; a failed launch arrives later through
    // errorOccurred.
    process.start(QIODevice::ReadWrite);
    return true;
}

void ProgramLocator::discard(QProcess *process, QObject *owner)
{
    if (!process)
        return;
    // Removes every connection from the process's signals to owner's slots, so later signals such
    // as finished from the kill below no longer reach owner.
    process->disconnect(owner);
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    // The connection is made before kill(), so that the finished signal from the kill triggers the
    // deletion.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->kill();
}

void ProgramLocator::endWithOwner(QProcess *process, QObject *owner)
{
    if (!process)
        return;
    process->disconnect(owner);
    if (process->state() == QProcess::NotRunning)
        return;
    process->kill();
    // Blocks the caller until the killed child has ended, or until the default 30-second timeout.
    process->waitForFinished();
}

// The priority value 10 with target 0 applies to the child alone, since the modifier runs in the
// child; the player's own priority is unchanged.
void ProgramLocator::runInBackground(QProcess &process)
{
    // Runs in the child between fork and exec: only async-signal-safe calls.
    process.setChildProcessModifier([] { (void)::setpriority(PRIO_PROCESS, 0, 10); });
}
