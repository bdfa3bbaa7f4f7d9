#include "engine/OutputFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>
#include <sys/statvfs.h>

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

QString OutputFiles::reasonInWords(const QString &systemText)
{
    // The system's own words (strerror, which Qt and ffmpeg both print) and
    // ffmpeg's for inputs it cannot read; the first match wins.
    static const struct
    {
        const char *words;
        const char *korean;
    } reasons[] = {
        {"Read-only file system", "읽기 전용 디스크에는 저장할 수 없습니다"},
        {"No space left on device", "디스크 공간이 부족합니다"},
        {"Disk quota exceeded", "디스크 사용 한도를 넘었습니다"},
        {"File too large", "파일이 이 디스크가 허용하는 크기보다 큽니다"},
        {"Permission denied", "이 위치에 파일을 쓸 권한이 없습니다"},
        {"Operation not permitted", "이 위치에 파일을 쓸 권한이 없습니다"},
        {"Is a directory", "같은 이름의 폴더가 있습니다"},
        {"File exists", "같은 이름의 파일이 이미 있습니다"},
        {"Not a directory", "저장할 폴더를 찾을 수 없습니다"},
        {"No such file or directory", "파일이나 폴더를 찾을 수 없습니다"},
        {"Input/output error", "디스크를 읽거나 쓰는 중 오류가 발생했습니다"},
        {"Invalid data found when processing input", "원본 파일이 손상되었거나 지원하지 않는 형식입니다"},
        {"moov atom not found", "원본 파일이 손상되었거나 지원하지 않는 형식입니다"},
        {"Could not find tag for codec", "이 형식의 파일에는 원본의 코덱을 담을 수 없습니다"},
    };
    for (const auto &reason : reasons) {
        if (systemText.contains(QLatin1String(reason.words), Qt::CaseInsensitive))
            return QString::fromUtf8(reason.korean);
    }
    return {};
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
    const QString words = reasonInWords(systemText);
    if (!words.isEmpty())
        return words;
    // QSaveFile says "Existing file ... is not writable" for a read-only file
    // and a read-only disk alike: the disk is asked which it is.
    const QFileInfo file(path);
    const QString folder = file.absolutePath();
    if (!QFileInfo(folder).isDir())
        return reasonInWords(QStringLiteral("Not a directory"));
    struct statvfs disk = {};
    if (::statvfs(QFile::encodeName(folder).constData(), &disk) == 0 && (disk.f_flag & ST_RDONLY))
        return reasonInWords(QStringLiteral("Read-only file system"));
    if (file.exists() && !file.isWritable())
        return QStringLiteral("읽기 전용 파일이라 덮어쓸 수 없습니다");
    if (!QFileInfo(folder).isWritable())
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
