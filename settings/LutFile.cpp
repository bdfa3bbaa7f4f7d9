#include "settings/LutFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <clocale>
#include <cstdlib>
#include <optional>
#include <string_view>

#include <locale.h>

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

// The first three integers of a line, as the filter reads them.
bool threeIntegers(const QByteArray &line)
{
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        fields.at(i).toInt(&ok);
        if (!ok)
            return false;
    }
    return true;
}

QString fault(const QString &what, const QString &fileName)
{
    return QStringLiteral("오류: %1: %2").arg(what, fileName);
}

// The .cube file as libavfilter's lut3d filter reads it: with fgets into a
// buffer of 512 bytes, so a line longer than 511 bytes arrives in pieces that
// are each taken as a line, and a NUL byte ends what the filter looks at.
class FilterLines
{
public:
    static constexpr qint64 BufferBytes = 512;

    explicit FilterLines(QIODevice &device)
        : device_(device)
    {
    }

    bool next()
    {
        if (device_.atEnd())
            return false;
        if (!continued_)
            ++number_;
        raw_.resize(BufferBytes);
        const qint64 read = device_.readLine(raw_.data(), BufferBytes);
        if (read <= 0)
            return false;
        raw_.resize(read);
        continuation_ = continued_;
        continued_ = !raw_.endsWith('\n');
        const qsizetype nul = raw_.indexOf('\0');
        text_ = nul < 0 ? raw_ : raw_.left(nul);
        return true;
    }
    // The piece as a C string.
    const QByteArray &text() const { return text_; }
    // The piece's bytes, NULs included (what the buffer holds after its string).
    const QByteArray &raw() const { return raw_; }
    int number() const { return number_; }
    // The piece is the rest of a line longer than the buffer.
    bool isContinuation() const { return continuation_; }

private:
    QIODevice &device_;
    QByteArray raw_;
    QByteArray text_;
    int number_ = 0;
    bool continued_ = false;
    bool continuation_ = false;
};

bool isCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The filter's skip_line: only white space, or a comment after it.
bool filterSkips(const QByteArray &text)
{
    qsizetype i = 0;
    while (i < text.size() && isCSpace(text.at(i)))
        ++i;
    return i == text.size() || text.at(i) == '#';
}

// The filter's "%f %f %f": three numbers, each after optional white space,
// in the C locale; what follows the third is not looked at. A decimal number
// whose exponent has no digits ("1e") is no number to the filter's scanner.
bool filterReadsThreeNumbers(const QByteArray &text)
{
    static const locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    const QByteArray copy = text; // NUL-terminated
    const char *at = copy.constData();
    for (int i = 0; i < 3; ++i) {
        char *end = nullptr;
        strtod_l(at, &end, cLocale);
        if (end == at)
            return false;
        if ((*end == 'e' || *end == 'E') && std::string_view(at, end - at).find_first_of("xXnN") == std::string_view::npos)
            return false;
        at = end;
    }
    return true;
}

// LUT_3D_SIZE's number: the filter reads it with strtol (any base) from the
// twelfth byte on, whatever the eleventh is, into an int. nullopt when the
// line ends before that byte (the filter would read what an earlier line
// left in its buffer).
std::optional<int> filterSize(const QByteArray &raw)
{
    if (raw.size() < 12)
        return std::nullopt;
    const QByteArray number = raw.mid(12); // NUL-terminated; stops at a NUL in it too
    return static_cast<int>(std::strtol(number.constData(), nullptr, 0));
}

QString checkCube(QIODevice &device, const QString &fileName)
{
    FilterLines lines(device);
    // Only a line that starts with LUT_3D_SIZE begins the table; every line
    // before it is passed over (DOMAIN lines there too).
    std::optional<int> size;
    bool found = false;
    while (!found && lines.next()) {
        if (lines.text().startsWith("LUT_3D_SIZE")) {
            found = true;
            size = filterSize(lines.raw());
        }
    }
    if (!found)
        return fault(QStringLiteral("LUT_3D_SIZE 줄이 없어 3D LUT 파일이 아닙니다"), fileName);
    if (!size || *size < 2 || *size > LutFile::MaxCubeSize)
        return fault(QStringLiteral("LUT_3D_SIZE 값 '%1'은(는) 2~%2 사이의 정수여야 합니다")
                         .arg(QString::fromLatin1(lines.text().mid(11).trimmed().left(32)))
                         .arg(LutFile::MaxCubeSize),
                     fileName);

    const qint64 expected = qint64(*size) * *size * *size;
    for (qint64 values = 0; values < expected; ++values) {
        for (;;) {
            if (!lines.next())
                return fault(QStringLiteral("크기 %1의 LUT에는 색상 값이 %2줄 있어야 하는데 %3줄뿐입니다")
                                 .arg(*size)
                                 .arg(expected)
                                 .arg(values),
                             fileName);
            const QByteArray &text = lines.text();
            if (text.startsWith("DOMAIN_")) {
                if (!(text.startsWith("DOMAIN_MIN ") || text.startsWith("DOMAIN_MAX "))
                    || !filterReadsThreeNumbers(text.mid(11)))
                    return fault(QStringLiteral("%1번째 줄의 DOMAIN 값이 숫자 세 개가 아닙니다").arg(lines.number()),
                                 fileName);
                continue;
            }
            if (!text.startsWith("TITLE") && !filterSkips(text))
                break;
        }
        if (!filterReadsThreeNumbers(lines.text()))
            return fault(lines.isContinuation()
                             ? QStringLiteral("%1번째 줄이 %2바이트보다 길어 읽을 수 없습니다")
                                   .arg(lines.number())
                                   .arg(FilterLines::BufferBytes - 1)
                             : QStringLiteral("%1번째 줄이 숫자 세 개(R G B)가 아닙니다").arg(lines.number()),
                         fileName);
    }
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
        if (!threeIntegers(line))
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
    if (suffix == QLatin1String("cube"))
        return checkCube(device, fileName);
    Lines lines(device);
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
