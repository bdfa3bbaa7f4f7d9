#include "settings/LutFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <cmath>

namespace {

// One line at a time, counted, without its line end.
class Lines
{
public:
    explicit Lines(QIODevice &device)
        : device_(device)
    {
    }

    bool next(QByteArray &line)
    {
        if (device_.atEnd())
            return false;
        line = device_.readLine(kMaxLine);
        ++number_;
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        return true;
    }
    int number() const { return number_; }

private:
    static constexpr qint64 kMaxLine = 4096;
    QIODevice &device_;
    int number_ = 0;
};

bool isSkipped(const QByteArray &line)
{
    const QByteArray text = line.trimmed();
    return text.isEmpty() || text.startsWith('#');
}

// The first three numbers of a line, as the filter reads them.
bool threeNumbers(const QByteArray &line, bool integers)
{
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        if (integers) {
            fields.at(i).toInt(&ok);
        } else {
            const double value = fields.at(i).toDouble(&ok);
            ok = ok && std::isfinite(value);
        }
        if (!ok)
            return false;
    }
    return true;
}

QString fault(const QString &what, const QString &fileName)
{
    return QStringLiteral("오류: %1: %2").arg(what, fileName);
}

QString checkCube(Lines &lines, const QString &fileName)
{
    QByteArray line;
    int size = 0;
    while (lines.next(line)) {
        const QByteArray text = line.trimmed();
        if (text.startsWith("LUT_3D_SIZE")) {
            bool ok = false;
            size = text.mid(11).trimmed().toInt(&ok);
            if (!ok || size < 2 || size > LutFile::MaxCubeSize)
                return fault(QStringLiteral("LUT_3D_SIZE 값 '%1'은(는) 2~%2 사이의 정수여야 합니다")
                                 .arg(QString::fromLatin1(text.mid(11).trimmed()))
                                 .arg(LutFile::MaxCubeSize),
                             fileName);
            break;
        }
        if (text.startsWith("DOMAIN_") && !threeNumbers(text.mid(11), false))
            return fault(QStringLiteral("%1번째 줄의 DOMAIN 값이 숫자 세 개가 아닙니다").arg(lines.number()), fileName);
    }
    if (size == 0)
        return fault(QStringLiteral("LUT_3D_SIZE 줄이 없어 3D LUT 파일이 아닙니다"), fileName);

    const qint64 expected = qint64(size) * size * size;
    qint64 found = 0;
    while (found < expected && lines.next(line)) {
        const QByteArray text = line.trimmed();
        if (isSkipped(text) || text.startsWith("TITLE"))
            continue;
        if (text.startsWith("DOMAIN_")) {
            if (!(text.startsWith("DOMAIN_MIN ") || text.startsWith("DOMAIN_MAX ")) || !threeNumbers(text.mid(11), false))
                return fault(QStringLiteral("%1번째 줄의 DOMAIN 값이 숫자 세 개가 아닙니다").arg(lines.number()),
                             fileName);
            continue;
        }
        if (!threeNumbers(text, false))
            return fault(QStringLiteral("%1번째 줄이 숫자 세 개(R G B)가 아닙니다").arg(lines.number()), fileName);
        ++found;
    }
    if (found < expected)
        return fault(QStringLiteral("크기 %1의 LUT에는 색상 값이 %2줄 있어야 하는데 %3줄뿐입니다")
                         .arg(size)
                         .arg(expected)
                         .arg(found),
                     fileName);
    return {};
}

QString check3dl(Lines &lines, const QString &fileName)
{
    QByteArray line;
    // The first line that is no comment lists the input points.
    bool shaper = false;
    while (lines.next(line)) {
        if (isSkipped(line))
            continue;
        shaper = true;
        break;
    }
    if (!shaper)
        return fault(QStringLiteral("내용이 없어 3D LUT 파일이 아닙니다"), fileName);
    const qint64 expected = qint64(LutFile::ThreeDlSize) * LutFile::ThreeDlSize * LutFile::ThreeDlSize;
    qint64 found = 0;
    while (found < expected && lines.next(line)) {
        if (isSkipped(line))
            continue;
        if (!threeNumbers(line, true))
            return fault(QStringLiteral("%1번째 줄이 정수 세 개(R G B)가 아닙니다").arg(lines.number()), fileName);
        ++found;
    }
    if (found < expected)
        return fault(QStringLiteral(".3dl LUT에는 색상 값이 %1줄 있어야 하는데 %2줄뿐입니다").arg(expected).arg(found),
                     fileName);
    return {};
}

QString checkDevice(QIODevice &device, const QString &suffix, const QString &fileName)
{
    Lines lines(device);
    if (suffix == QLatin1String("cube"))
        return checkCube(lines, fileName);
    if (suffix == QLatin1String("3dl"))
        return check3dl(lines, fileName);
    return QStringLiteral("오류: 지원하지 않는 LUT 형식입니다 (.cube, .3dl): %1").arg(fileName);
}

} // namespace

QString LutFile::check(const QString &path)
{
    const QFileInfo info(path);
    if (path.isEmpty())
        return QStringLiteral("오류: LUT 파일이 선택되지 않았습니다.");
    if (!info.isFile())
        return QStringLiteral("오류: LUT 파일을 찾을 수 없습니다: %1").arg(info.fileName());
    const QString suffix = info.suffix().toLower();
    if (suffix != QLatin1String("cube") && suffix != QLatin1String("3dl"))
        return QStringLiteral("오류: 지원하지 않는 LUT 형식입니다 (.cube, .3dl): %1").arg(info.fileName());
    if (info.size() > MaxFileBytes)
        return QStringLiteral("오류: LUT 파일이 너무 큽니다: %1").arg(info.fileName());
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("오류: LUT 파일을 읽을 수 없습니다: %1").arg(info.fileName());
    return checkDevice(file, suffix, info.fileName());
}

QString LutFile::checkBytes(const QByteArray &bytes, const QString &suffix, const QString &fileName)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return checkDevice(buffer, suffix, fileName);
}
