#include "engine/TextFileCodec.h"

#include "platform/PlatformDefaults.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace {

const QByteArray kUtf8Mark("\xEF\xBB\xBF", 3);
const QByteArray kUtf16LEMark("\xFF\xFE", 2);
const QByteArray kUtf16BEMark("\xFE\xFF", 2);

QByteArray markOf(TextFileFormat::Encoding encoding)
{
    switch (encoding) {
    case TextFileFormat::Encoding::Utf8:
        return kUtf8Mark;
    case TextFileFormat::Encoding::Utf16LE:
        return kUtf16LEMark;
    case TextFileFormat::Encoding::Utf16BE:
        return kUtf16BEMark;
    case TextFileFormat::Encoding::Legacy:
        break;
    }
    return {};
}

// A mark inside the text is a character like any other: the converters must
// neither drop a leading one nor add their own.
constexpr auto kKeepMarks = QStringConverter::Flag::ConvertInitialBom;

// Qt's own converter for the Unicode encodings; none for the legacy code
// page, which ICU converts by name.
std::optional<QStringConverter::Encoding> unicodeEncoding(TextFileFormat::Encoding encoding)
{
    switch (encoding) {
    case TextFileFormat::Encoding::Utf8:
        return QStringConverter::Utf8;
    case TextFileFormat::Encoding::Utf16LE:
        return QStringConverter::Utf16LE;
    case TextFileFormat::Encoding::Utf16BE:
        return QStringConverter::Utf16BE;
    case TextFileFormat::Encoding::Legacy:
        break;
    }
    return std::nullopt;
}

// A whole file is decoded stateless, so a character cut off at its end
// counts as an error; the start of a longer file keeps such a tail unread.
QStringDecoder decoderFor(TextFileFormat::Encoding encoding, bool complete)
{
    const QStringConverter::Flags flags =
        complete ? kKeepMarks | QStringConverter::Flag::Stateless : QStringConverter::Flags(kKeepMarks);
    const auto unicode = unicodeEncoding(encoding);
    return unicode ? QStringDecoder(*unicode, flags) : QStringDecoder(TextFileCodec::legacyConverterName(), flags);
}

QStringEncoder encoderFor(TextFileFormat::Encoding encoding)
{
    const auto unicode = unicodeEncoding(encoding);
    return unicode ? QStringEncoder(*unicode, kKeepMarks) : QStringEncoder(TextFileCodec::legacyConverterName(), kKeepMarks);
}

// The kind of line end most lines have; LF when there are none.
TextFileFormat::LineEnd dominantLineEnd(const QString &text)
{
    qsizetype crlf = 0;
    qsizetype cr = 0;
    qsizetype lf = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
                ++crlf;
                ++i;
            } else {
                ++cr;
            }
        } else if (text.at(i) == QLatin1Char('\n')) {
            ++lf;
        }
    }
    if (crlf > 0 && crlf >= lf && crlf >= cr)
        return TextFileFormat::LineEnd::CRLF;
    if (cr > lf)
        return TextFileFormat::LineEnd::CR;
    return TextFileFormat::LineEnd::LF;
}

} // namespace

QString TextFileFormat::label() const
{
    QString name;
    switch (encoding) {
    case Encoding::Utf8:
        name = byteOrderMark ? QStringLiteral("UTF-8 BOM") : QStringLiteral("UTF-8");
        break;
    case Encoding::Utf16LE:
        name = QStringLiteral("UTF-16 LE");
        break;
    case Encoding::Utf16BE:
        name = QStringLiteral("UTF-16 BE");
        break;
    case Encoding::Legacy:
        name = QString::fromLatin1(PlatformDefaults::legacyTextEncoding());
        break;
    }
    switch (lineEnd) {
    case LineEnd::LF:
        return name + QStringLiteral(" · LF");
    case LineEnd::CRLF:
        return name + QStringLiteral(" · CRLF");
    case LineEnd::CR:
        return name + QStringLiteral(" · CR");
    }
    return name;
}

QString TextFileCodec::legacyEngineCodepage()
{
    return QString::fromLatin1(PlatformDefaults::legacyTextEncoding()).toLower();
}

const char *TextFileCodec::legacyConverterName()
{
    // Korean Windows' code page is a superset of EUC-KR; under either name
    // the file may hold its extra syllables ("똠", "뷁").
    static const QByteArray name = [] {
        const QByteArray legacy = PlatformDefaults::legacyTextEncoding().toUpper();
        if (legacy == "CP949" || legacy == "EUC-KR" || legacy == "EUCKR" || legacy == "UHC"
            || legacy == "MSCP949")
            return QByteArrayLiteral("windows-949");
        return legacy;
    }();
    return name.constData();
}

bool TextFileCodec::isValidUtf8(const QByteArray &bytes, bool complete)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80; // bounds of the second byte, which rule out
        unsigned char high = 0xBF; // overlong forms, surrogates and > U+10FFFF
        if (c >= 0xC2 && c <= 0xDF) {
            length = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            length = 3;
            if (c == 0xE0)
                low = 0xA0;
            else if (c == 0xED)
                high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            length = 4;
            if (c == 0xF0)
                low = 0x90;
            else if (c == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        for (int k = 1; k < length; ++k) {
            if (i + k >= n)
                return !complete; // cut off at the end of a partial read
            const unsigned char next = p[i + k];
            if (k == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF))
                return false;
        }
        i += length;
    }
    return true;
}

TextFileCodec::Decoded TextFileCodec::decode(const QByteArray &bytes, bool complete)
{
    Decoded result;
    QByteArrayView body(bytes);
    if (bytes.startsWith(kUtf8Mark)) {
        result.format.encoding = TextFileFormat::Encoding::Utf8;
        result.format.byteOrderMark = true;
        body = body.sliced(kUtf8Mark.size());
    } else if (bytes.startsWith(kUtf16LEMark)) {
        result.format.encoding = TextFileFormat::Encoding::Utf16LE;
        result.format.byteOrderMark = true;
        body = body.sliced(kUtf16LEMark.size());
    } else if (bytes.startsWith(kUtf16BEMark)) {
        result.format.encoding = TextFileFormat::Encoding::Utf16BE;
        result.format.byteOrderMark = true;
        body = body.sliced(kUtf16BEMark.size());
    } else if (isValidUtf8(bytes, complete)) {
        result.format.encoding = TextFileFormat::Encoding::Utf8;
    } else {
        result.format.encoding = TextFileFormat::Encoding::Legacy;
    }

    QStringDecoder decoder = decoderFor(result.format.encoding, complete);
    if (!decoder.isValid()) {
        // No converter for the legacy code page on this system: the text is
        // shown as UTF-8 with its foreign bytes marked.
        decoder = decoderFor(TextFileFormat::Encoding::Utf8, complete);
    }
    QString text = decoder.decode(body);
    result.lossy = decoder.hasError();
    result.format.lineEnd = dominantLineEnd(text);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    result.text = std::move(text);
    return result;
}

std::optional<QByteArray> TextFileCodec::encode(const QString &text, const TextFileFormat &format)
{
    QString lines = text;
    switch (format.lineEnd) {
    case TextFileFormat::LineEnd::LF:
        break;
    case TextFileFormat::LineEnd::CRLF:
        lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        break;
    case TextFileFormat::LineEnd::CR:
        lines.replace(QLatin1Char('\n'), QLatin1Char('\r'));
        break;
    }
    QStringEncoder encoder = encoderFor(format.encoding);
    if (!encoder.isValid())
        return std::nullopt;
    QByteArray bytes = encoder.encode(lines);
    if (encoder.hasError())
        return std::nullopt;
    if (format.byteOrderMark)
        bytes.prepend(markOf(format.encoding));
    return bytes;
}
