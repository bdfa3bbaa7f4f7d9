#include "engine/OutputFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

bool OutputFiles::sameFile(const QString &a, const QString &b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;
    const QString canonicalA = QFileInfo(a).canonicalFilePath();
    const QString canonicalB = QFileInfo(b).canonicalFilePath();
    if (canonicalA.isEmpty() || canonicalB.isEmpty())
        return false; // one of them does not exist
    if (canonicalA == canonicalB)
        return true;
    // A hard link, or one folder reached by two mounts: the same device and
    // file number.
    struct stat statA = {};
    struct stat statB = {};
    if (::stat(QFile::encodeName(canonicalA).constData(), &statA) != 0
        || ::stat(QFile::encodeName(canonicalB).constData(), &statB) != 0)
        return false;
    return statA.st_dev == statB.st_dev && statA.st_ino == statB.st_ino;
}

namespace {

// What a user can do about a file that was not written.
enum class Remedy { OtherNameOrFolder, WritableFolder, FreeSpace };

struct SaveFailure
{
    const char *words;  // the system's own (strerror, which Qt and ffmpeg print)
    const char *korean; // the reason as the user reads it
    Remedy remedy;
};

// The system's words and ffmpeg's for inputs it cannot read; the first
// match wins.
const SaveFailure kSaveFailures[] = {
    {"Read-only file system", "읽기 전용 디스크에는 저장할 수 없습니다", Remedy::WritableFolder},
    {"No space left on device", "디스크 공간이 부족합니다", Remedy::FreeSpace},
    {"Disk quota exceeded", "디스크 사용 한도를 넘었습니다", Remedy::FreeSpace},
    {"File too large", "파일이 이 디스크가 허용하는 크기보다 큽니다", Remedy::FreeSpace},
    {"Permission denied", "이 위치에 파일을 쓸 권한이 없습니다", Remedy::WritableFolder},
    {"Operation not permitted", "이 위치에 파일을 쓸 권한이 없습니다", Remedy::WritableFolder},
    {"Is a directory", "같은 이름의 폴더가 있습니다", Remedy::OtherNameOrFolder},
    {"File exists", "같은 이름의 파일이 이미 있습니다", Remedy::OtherNameOrFolder},
    {"Not a directory", "저장할 폴더를 찾을 수 없습니다", Remedy::OtherNameOrFolder},
    {"No such file or directory", "파일이나 폴더를 찾을 수 없습니다", Remedy::OtherNameOrFolder},
    {"Input/output error", "디스크를 읽거나 쓰는 중 오류가 발생했습니다", Remedy::OtherNameOrFolder},
    {"Invalid data found when processing input", "원본 파일이 손상되었거나 지원하지 않는 형식입니다",
     Remedy::OtherNameOrFolder},
    {"moov atom not found", "원본 파일이 손상되었거나 지원하지 않는 형식입니다", Remedy::OtherNameOrFolder},
    {"Could not find tag for codec", "이 형식의 파일에는 원본의 코덱을 담을 수 없습니다", Remedy::OtherNameOrFolder},
};

// Reasons found by looking at the file, beside those of the table.
const char *const kReadOnlyFile = "읽기 전용 파일이라 덮어쓸 수 없습니다";
const char *const kOthersFile = "다른 사용자의 파일이라 덮어쓸 권한이 없습니다";

const SaveFailure *saveFailure(const QString &systemText)
{
    for (const SaveFailure &failure : kSaveFailures) {
        const QLatin1String words(failure.words);
        if (systemText.contains(words, Qt::CaseInsensitive))
            return &failure;
        // Qt gives some of them in the interface's language (QFile's
        // "Permission denied" reads "권한이 거부됨" once Qt's Korean
        // translation is installed).
        const QString translated = QCoreApplication::translate("QIODevice", failure.words);
        if (translated != words && systemText.contains(translated, Qt::CaseInsensitive))
            return &failure;
    }
    return nullptr;
}

} // namespace

QString OutputFiles::reasonInWords(const QString &systemText)
{
    const SaveFailure *failure = saveFailure(systemText);
    return failure ? QString::fromUtf8(failure->korean) : QString();
}

QString OutputFiles::advice(const QString &reason, const QString &target)
{
    Remedy remedy = Remedy::OtherNameOrFolder;
    if (reason == QString::fromUtf8(kOthersFile)) {
        remedy = Remedy::WritableFolder;
    } else {
        for (const SaveFailure &failure : kSaveFailures) {
            if (reason == QString::fromUtf8(failure.korean)) {
                remedy = failure.remedy;
                break;
            }
        }
    }
    switch (remedy) {
    case Remedy::FreeSpace:
        return QStringLiteral("%1 폴더가 있는 디스크에 공간을 비우거나, 다른 디스크의 폴더를 골라 다시 시도하세요.")
            .arg(QFileInfo(target).absolutePath());
    case Remedy::WritableFolder:
        return QStringLiteral("쓸 수 있는 다른 폴더를 골라 다시 시도하세요.");
    case Remedy::OtherNameOrFolder:
        break;
    }
    return QStringLiteral("다른 이름이나 폴더를 골라 다시 시도하세요.");
}

QString OutputFiles::notWrittenText(const QString &headline, const QString &target, const QString &reason)
{
    QString text = headline + QStringLiteral(":\n") + target;
    if (!reason.isEmpty())
        text += QStringLiteral("\n") + reason;
    return text + QStringLiteral("\n") + advice(reason, target);
}

QString OutputFiles::numberedName(const QString &path, int n)
{
    if (n <= 0)
        return path;
    const QFileInfo info(path);
    const QString suffix = info.suffix();
    const QString number = QLatin1Char('.') + QString::number(n);
    if (suffix.isEmpty() || info.completeBaseName().isEmpty())
        return path + number;
    return path.left(path.size() - suffix.size() - 1) + number + QLatin1Char('.') + suffix;
}

QString OutputFiles::whyNotWritten(const QString &path, const QString &systemText)
{
    const SaveFailure *failure = saveFailure(systemText);
    // "Permission denied" says nothing of whose the file is; the file and
    // its folder tell more. Any other reason the system named stands.
    const bool refused = failure
        && (QLatin1String(failure->words) == QLatin1String("Permission denied")
            || QLatin1String(failure->words) == QLatin1String("Operation not permitted"));
    if (failure && !refused)
        return QString::fromUtf8(failure->korean);
    // QSaveFile says "Existing file ... is not writable" for a read-only
    // file, another user's file and a read-only disk alike: the disk and the
    // file are asked which it is.
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    if (!QFileInfo(folder).isDir())
        return reasonInWords(QStringLiteral("Not a directory"));
    struct statvfs disk = {};
    if (::statvfs(QFile::encodeName(folder).constData(), &disk) == 0 && (disk.f_flag & ST_RDONLY))
        return reasonInWords(QStringLiteral("Read-only file system"));
    if (file.exists() && !file.isWritable()) {
        // The user's own file that says it is read-only, or one of another
        // user's that this user may not write.
        if (file.ownerId() != ::geteuid())
            return QString::fromUtf8(kOthersFile);
        if (!file.permissions().testFlag(QFileDevice::WriteOwner))
            return QString::fromUtf8(kReadOnlyFile);
        return reasonInWords(QStringLiteral("Permission denied"));
    }
    if (refused || !QFileInfo(folder).isWritable())
        return reasonInWords(QStringLiteral("Permission denied"));
    return systemText;
}

QString OutputFiles::writeWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return {};
    const QString reason = whyNotWritten(path, file.errorString());
    return reason.isEmpty() ? QStringLiteral("알 수 없는 오류") : reason;
}
