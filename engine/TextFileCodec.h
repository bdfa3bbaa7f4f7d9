#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// How a text file is stored: its encoding, whether it starts with a byte-order
// mark, and its line ends. Read from a file and kept, so a file written back
// comes out in the form it came in.
struct TextFileFormat
{
    enum class Encoding { Utf8, Utf16LE, Utf16BE, Utf32LE, Utf32BE, Legacy };
    enum class LineEnd { LF, CRLF, CR };

    Encoding encoding = Encoding::Utf8;
    bool byteOrderMark = false;
    LineEnd lineEnd = LineEnd::LF;
    // The legacy code page by its converter's name ("Shift_JIS",
    // "ISO-8859-1"); empty for the platform's own (CP949).
    QByteArray codepage;

    // What a person reads for it: "UTF-8", "UTF-8 BOM", "UTF-16 LE",
    // "UTF-32 BE", "CP949",
    // "SHIFT_JIS", followed by the line ends ("CP949 · CRLF").
    QString label() const;

    bool operator==(const TextFileFormat &) const = default;
};

// Reads and writes the text files users bring (subtitles, lyrics, playlists):
// a byte-order mark names UTF-8, UTF-16 or UTF-32 (a UTF-32 LE mark starts
// as a UTF-16 LE one does, and wins); text that is valid UTF-8 is UTF-8;
// anything else is in a legacy code page. That is the platform's own
// (PlatformDefaults::legacyTextEncoding: CP949, the superset of EUC-KR that
// Korean Windows writes) when the bytes read as Korean text in it, which is
// also the code page the engine shows subtitles in; else the one uchardet
// finds (Shift-JIS, Latin-1, ...) when the bytes read without fault in it
// and the text writes back as the same bytes;
// else the platform's own again, with the bytes it has no character for
// marked (lossy).
//
// Decoding turns every line end into "\n"; encoding puts the file's own line
// ends, mark and encoding back, so a file decoded and encoded unchanged is
// byte for byte the same (given one kind of line end throughout).
class TextFileCodec
{
public:
    struct Decoded
    {
        QString text; // line ends as "\n"
        TextFileFormat format;
        // Some bytes fit no character of the chosen encoding (shown as
        // U+FFFD): writing the text back would not restore them.
        bool lossy = false;
    };

    // `complete` false: the bytes are the start of a longer file, so a
    // character cut off at their end is no sign of another encoding.
    static Decoded decode(const QByteArray &bytes, bool complete = true);

    // The text ("\n" line ends) in `format`; nothing when a character has no
    // place in that encoding (an emoji in CP949).
    static std::optional<QByteArray> encode(const QString &text, const TextFileFormat &format);

    // The legacy code page under the names the two converters know it by:
    // libmpv's iconv ("sub-codepage") and Qt's ICU converters, which read
    // "CP949" as IBM's code page without the Korean Windows extensions.
    static QString legacyEngineCodepage();
    static const char *legacyConverterName();

    // True when the bytes are UTF-8 throughout; with `complete` false a
    // sequence cut off at the very end still counts.
    static bool isValidUtf8(const QByteArray &bytes, bool complete = true);
};
