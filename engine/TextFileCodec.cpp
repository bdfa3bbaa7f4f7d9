#include "engine/TextFileCodec.h"

#include "platform/PlatformDefaults.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <uchardet.h>

#include <memory>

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
// The converter name of a format's legacy code page.
QByteArray legacyNameOf(const TextFileFormat &format)
{
    return format.codepage.isEmpty() ? QByteArray(TextFileCodec::legacyConverterName()) : format.codepage;
}

QStringDecoder decoderFor(const TextFileFormat &format, bool complete)
{
    const QStringConverter::Flags flags =
        complete ? kKeepMarks | QStringConverter::Flag::Stateless : QStringConverter::Flags(kKeepMarks);
    const auto unicode = unicodeEncoding(format.encoding);
    return unicode ? QStringDecoder(*unicode, flags) : QStringDecoder(legacyNameOf(format).constData(), flags);
}

QStringEncoder encoderFor(const TextFileFormat &format)
{
    const auto unicode = unicodeEncoding(format.encoding);
    return unicode ? QStringEncoder(*unicode, kKeepMarks) : QStringEncoder(legacyNameOf(format).constData(), kKeepMarks);
}

// Walks the characters of text in a two-byte code page: `single(byte)` for
// each byte below 0x80, `pair(lead, trail)` for each other character, which
// answers false when the bytes break the code page's rules. False then, and
// when a complete text ends inside a character; the start of a longer file
// may.
template <typename Single, typename Pair>
bool walkTwoByteText(QByteArrayView bytes, bool complete, Single single, Pair pair)
{
    for (qsizetype i = 0; i < bytes.size();) {
        const uchar lead = uchar(bytes.at(i));
        if (lead < 0x80) {
            single(lead);
            ++i;
            continue;
        }
        if (i + 1 == bytes.size())
            return !complete;
        if (!pair(lead, uchar(bytes.at(i + 1))))
            return false;
        i += 2;
    }
    return true;
}

// Whether the bytes are CP949 text that reads as Korean: every two-byte
// character is one CP949 has a place for, the common syllables (those of
// KS X 1001, which Korean text is made of) are at least as many as all other
// two-byte characters (rare syllables, Hanja, symbols), and Hanja are few.
// Japanese and Western text read as CP949 are made of those others, or break
// its rules. Chinese text in GB2312's layout (GB18030, GBK) fits CP949's
// rules too, but many of its characters sit where KS X 1001 keeps Hanja.
bool readsAsKorean(QByteArrayView bytes, bool complete)
{
    qsizetype common = 0;
    qsizetype hanja = 0;
    qsizetype other = 0;
    const bool fits = walkTwoByteText(bytes, complete, [](uchar) {}, [&](uchar lead, uchar trail) {
        if (lead == 0x80 || lead == 0xFF)
            return false;
        const bool wansung = trail >= 0xA1 && trail <= 0xFE;
        const bool extension = lead <= 0xC6
                               && ((trail >= 0x41 && trail <= 0x5A) || (trail >= 0x61 && trail <= 0x7A)
                                   || (trail >= 0x81 && trail <= 0xA0));
        if (!wansung && !extension)
            return false;
        if (wansung && lead >= 0xB0 && lead <= 0xC8)
            ++common;
        else if (wansung && lead >= 0xCA && lead <= 0xFD)
            ++hanja;
        else
            ++other;
        return true;
    });
    return fits && common > 0 && common >= other + hanja && hanja * 4 <= common;
}

// Whether the bytes are Chinese text in GB2312's layout (which GBK and
// GB18030 keep): every two-byte character is one of its rows, the Hanzi
// (rows 16 to 87) are at least as many as the symbols, and the text is
// more Hanzi than Latin letters. Western text in a Latin code page has
// accented letters between plain ones, which break the rows.
bool readsAsChinese(QByteArrayView bytes, bool complete)
{
    qsizetype hanzi = 0;
    qsizetype other = 0;
    qsizetype letters = 0;
    const bool fits = walkTwoByteText(
        bytes, complete,
        [&](uchar c) {
            if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
                ++letters;
        },
        [&](uchar lead, uchar trail) {
            if (lead < 0xA1 || lead > 0xF7 || trail < 0xA1 || trail > 0xFE)
                return false;
            ++(lead >= 0xB0 ? hanzi : other);
            return true;
        });
    return fits && hanzi >= 2 && hanzi >= other && hanzi * 2 >= letters;
}

// uchardet's names of the East Asian code pages, by the language they write.
enum class EastAsian { None, Chinese, Other };

EastAsian eastAsianCharset(const QByteArray &name)
{
    const QByteArray upper = name.toUpper();
    for (const char *chinese : {"GB18030", "GB2312", "GBK", "HZ-GB-2312", "BIG5", "EUC-TW", "ISO-2022-CN"}) {
        if (upper == chinese)
            return EastAsian::Chinese;
    }
    for (const char *other : {"EUC-JP", "SHIFT_JIS", "ISO-2022-JP", "EUC-KR", "UHC", "CP949", "ISO-2022-KR", "JOHAB"}) {
        if (upper == other)
            return EastAsian::Other;
    }
    return EastAsian::None;
}

// uchardet's name for the code page of the bytes; empty when it finds none.
QByteArray detectedCharset(QByteArrayView bytes)
{
    const std::unique_ptr<std::remove_pointer_t<uchardet_t>, void (*)(uchardet_t)> detector(uchardet_new(),
                                                                                            uchardet_delete);
    if (!detector || uchardet_handle_data(detector.get(), bytes.data(), size_t(bytes.size())) != 0)
        return {};
    uchardet_data_end(detector.get());
    return QByteArray(uchardet_get_charset(detector.get()));
}

// The legacy code page of bytes that are not Unicode (see TextFileCodec);
// empty for the platform's own.
QByteArray legacyCodepageOf(QByteArrayView bytes, bool complete)
{
    const QByteArray platform(TextFileCodec::legacyConverterName());
    QByteArray found = detectedCharset(bytes);
    // uchardet knows Chinese when it names it (it does not take Korean for
    // it); otherwise Korean text is told from Chinese by where its
    // characters sit, before uchardet's guess at a short text (which takes
    // a line of Chinese for Greek or Latin).
    const EastAsian named = eastAsianCharset(found);
    if (platform == "windows-949" && named != EastAsian::Chinese && readsAsKorean(bytes, complete))
        return {};
    if (named == EastAsian::None && readsAsChinese(bytes, complete))
        found = QByteArrayLiteral("GB18030");
    const QByteArray upper = found.toUpper();
    if (found.isEmpty() || upper == "ASCII")
        return {};
    if (upper == "UHC" || upper == "EUC-KR" || upper == "CP949")
        found = QByteArrayLiteral("windows-949"); // the superset, which writes them back the same
    if (found == platform)
        return {};
    TextFileFormat format;
    format.encoding = TextFileFormat::Encoding::Legacy;
    format.codepage = found;
    QStringDecoder decoder = decoderFor(format, complete);
    if (!decoder.isValid())
        return {};
    (void)decoder.decode(bytes);
    return decoder.hasError() ? QByteArray() : found;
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
        name = codepage.isEmpty() ? QString::fromLatin1(PlatformDefaults::legacyTextEncoding())
                                  : QString::fromLatin1(codepage).toUpper();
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
        result.format.codepage = legacyCodepageOf(bytes, complete);
    }

    QStringDecoder decoder = decoderFor(result.format, complete);
    if (!decoder.isValid()) {
        // No converter for the legacy code page on this system: the text is
        // shown as UTF-8 with its foreign bytes marked.
        decoder = decoderFor(TextFileFormat{}, complete);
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
    QStringEncoder encoder = encoderFor(format);
    if (!encoder.isValid())
        return std::nullopt;
    QByteArray bytes = encoder.encode(lines);
    if (encoder.hasError())
        return std::nullopt;
    if (format.byteOrderMark)
        bytes.prepend(markOf(format.encoding));
    return bytes;
}
