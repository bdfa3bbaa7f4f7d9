#pragma once

#include <QString>
#include <QStringList>

class QObject;
class QProcess;

// Finds the outside programs the player runs (ffmpeg, ffprobe, yt-dlp, the
// speech recognisers) and starts them the one safe way: by full path, with an
// argument list, never through a shell, so no file name or address in the
// arguments can change what runs.
//
//   const QString ffmpeg = ProgramLocator::locate(QStringLiteral("ffmpeg"));
//   if (ffmpeg.isEmpty()) { show ProgramLocator::notFoundMessage(...); return; }
//   ProgramLocator::start(process, ffmpeg, arguments);   // asynchronous
class ProgramLocator
{
public:
    // Where a program may come from.
    enum class Search {
        ProgramFolderThenPath, // the player's own folder first, then PATH (ffmpeg, ffprobe, yt-dlp)
        ProgramFolderOnly,     // only beside the player (a bundled recogniser)
        PathOnly,              // only on PATH (python, nvidia-smi)
    };

    // The full path of the runnable file `name` (a bare file name, no
    // folders), or an empty string when it is not found. Looks in the folder
    // of the running program, then in each folder of PATH in order.
    static QString locate(const QString &name, Search search = Search::ProgramFolderThenPath);

    // The same search over given folders (what locate() does with the real
    // ones); an empty programFolder skips that step.
    static QString locateIn(const QString &name, Search search, const QString &programFolder,
                            const QStringList &pathFolders);

    // The folder of the running program (where bundled programs live).
    static QString programFolder();
    // PATH split into its folders, empty entries dropped.
    static QStringList pathFolders();

    // The Korean message shown when a program is missing, e.g.
    // "ffmpeg 프로그램을 찾을 수 없습니다. ...".
    static QString notFoundMessage(const QString &name);

    // Starts `program` (a full path from locate()) with the arguments, without
    // a shell and in the player's working directory; returns at once. The
    // outcome arrives through the process's own signals (started,
    // errorOccurred, finished). Returns false, without starting anything, for
    // an empty or relative program path.
    static bool start(QProcess &process, const QString &program, const QStringList &arguments);

    // Lets go of a child process nobody waits for any more: its signals no
    // longer reach `owner`, a running one is killed, and the object is
    // deleted once it has ended. Never waits.
    static void discard(QProcess *process, QObject *owner);

    // Ends a child process as its owner goes (a page being destroyed): its
    // signals no longer reach `owner` (a killed process still says it
    // finished, which would run on an object half gone), and a running one
    // is killed and reaped here, which a killed process allows at once.
    static void endWithOwner(QProcess *process, QObject *owner);

    // Makes the process (when it is started next) run below the player's
    // own priority: background work (tagging a library) then never takes
    // the processor from playback or the window.
    static void runInBackground(QProcess &process);
};
