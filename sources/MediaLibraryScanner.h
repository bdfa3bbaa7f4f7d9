#pragma once

#include <QString>
#include <QStringList>

#include <atomic>

class QObject;

// The library's folder scan, run on a pool thread: walks the folders for
// video and audio files by extension, records each in the library file
// through a connection of its own, and reports to `receiver` by queued calls
// of its slots onScanProgress(int, int) and onScanFinished(QStringList,
// QStringList, int). It touches nothing of the receiver but those calls.
// The int is the number of media files left out because their path is not
// UTF-8: Qt can neither list nor open them.
namespace MediaLibraryScanner {

// Files met between two progress reports.
constexpr int ProgressEvery = 50;

// Scans `folders` in order into the database at `databasePath`. When
// `cancelled` becomes true the scan stops after the current file, keeps what
// it has written and reports nothing more. Returns once everything it writes
// is committed and its connection is gone.
void scanFolders(const QStringList &folders, const QString &databasePath, QObject *receiver,
                 const std::atomic_bool &cancelled);

} // namespace MediaLibraryScanner
