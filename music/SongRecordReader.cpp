/*
 * Parses one catalogue record's JSON object text into a Song without building a JSON document.
 * read() first walks the whole text with Scanner and, for each known key, records in a Value where
 * its value lies; unknown syntax, a repeated known key or trailing text makes it return false. A
 * second pass turns those spans into QStrings: plain strings are decoded straight from their
 * bytes, escaped ones through unescaped(), and repeating texts come from the shared() cache. Label
 * fields are split or walked into LabelSets, which are handed to OriginalsWidget::setLabels.
 */
#include "music/SongRecordReader.h"

#include "base/HexDigit.h"
#include "music/LabelSet.h"

#include <array>
#include <string_view>

namespace {

// The record's keys, in the order they are read into it.
enum Field {
    Id, Title, Artist, Duration, Mp3, Cover, YoutubeId, YoutubeUrl, AudioUrl, Mood,
    Categories, Category, Tags, Genre, Genres, Situations, FieldCount
};

// FieldCount ends the enum, so it sizes both this table and the per-record value array; each name
// must sit at its enumerator's index.
constexpr std::array<std::string_view, FieldCount> kFieldNames{
    "id",         "title",      "artist", "duration", "mp3",   "cover",  "youtube_id", "youtube_url",
    "audio_url",  "mood",       "categories", "category", "tags", "genre", "genres", "situations"};

// Linear search over the sixteen names; -1 marks a key the record ignores, whose value is still
// scanned and checked but not kept.
int fieldOf(std::string_view key)
{
    for (int i = 0; i < FieldCount; ++i) {
        if (kFieldNames[size_t(i)] == key)
            return i;
    }
    return -1;
}

// One value as found in the text.
struct Value
{
    // Absent marks a key not yet seen in the record, which is how read() spots a repeated known
    // key.
    enum Kind { Absent, String, Array, Other };
    Kind kind = Absent;
    const char *begin = nullptr; // a string's content, or the whole array
    // For a string, end points at the closing quote; for an array, it points just past the closing
    // bracket, so begin + 1 is where its elements start.
    const char *end = nullptr;
    bool escaped = false;        // a string holding backslash escapes
};

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isListSeparatorByte(char c)
{
    return c == ',' || c == ';' || c == '/' || c == '|';
}

// The code point of a \uXXXX escape's four digits; -1 when they are not hex.
int hexQuad(const char *p)
{
    int value = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = hexDigitValue(p[i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

// Code points the document reader might treat differently from a plain
// decode: NUL, surrogates, a byte order mark and non-characters.
bool isPlainCodePoint(uint c)
{
    // The last test catches the final two code points of every plane, such as U+FFFE, U+FFFF and
    // U+1FFFF.
    return c != 0 && !(c >= 0xD800 && c <= 0xDFFF) && c != 0xFEFF && !(c >= 0xFDD0 && c <= 0xFDEF)
        && (c & 0xFFFE) != 0xFFFE;
}

// The length of the well-formed UTF-8 sequence at p (shortest form, no
// surrogates, at most U+10FFFF); 0 for anything else.
int utf8Length(const char *p, const char *end)
{
    const uchar lead = uchar(*p);
    int length;
    uint code;
    uint least;
    // The lead byte fixes the length and the smallest code point that length may carry; leads C0,
    // C1 and anything above F4 could only start overlong or out-of-range forms, so they fall to
    // the refusal below.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (end - p < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        const uchar next = uchar(p[i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, which is at
        // least 0x80, so 2 is returned; E0 80 80 gives 0, which is below 0x800, and is refused as
        // overlong.
        code = (code << 6) | (next & 0x3F);
    }
    return code >= least && code <= 0x10FFFF && isPlainCodePoint(code) ? length : 0;
}

// A strict walk over one record's text.
class Scanner
{
public:
    Scanner(const char *begin, const char *end) : p_(begin), end_(end) {}

    bool atEnd() const { return p_ == end_; }
    void skipSpace()
    {
        while (p_ < end_ && isSpace(*p_))
            ++p_;
    }
    bool eat(char c)
    {
        if (p_ < end_ && *p_ == c) {
            ++p_;
            return true;
        }
        return false;
    }

    bool string(Value *value)
    {
        if (!eat('"'))
            return false;
        value->kind = Value::String;
        value->begin = p_;
        value->escaped = false;
        while (p_ < end_) {
            const uchar c = uchar(*p_);
            if (c == '"') {
                value->end = p_++;
                return true;
            }
            if (c == '\\') {
                if (end_ - p_ < 2)
                    return false;
                const char kind = p_[1];
                if (kind == 'u') {
                    if (end_ - p_ < 6)
                        return false;
                    const int code = hexQuad(p_ + 2);
                    if (code < 0 || !isPlainCodePoint(uint(code)))
                        return false;
                    p_ += 6;
                } else if (std::string_view("\"\\/bfnrt").find(kind) != std::string_view::npos) {
                    p_ += 2;
                } else {
                    return false;
                }
                value->escaped = true;
            } else if (c < 0x20 || c == 0x7F) {
                return false;
            } else if (c < 0x80) {
                ++p_;
            } else {
                const int length = utf8Length(p_, end_);
                if (length == 0)
                    return false;
                p_ += length;
            }
        }
        return false;
    }

    // A number without exponent and of at most 15 digits, true, false or null.
    bool plainScalar()
    {
        // Keywords match as prefixes without checking what follows; the caller then demands a
        // comma, bracket, brace or the end, so text such as truex is still refused.
        for (std::string_view word : {"true", "false", "null"}) {
            if (std::string_view(p_, size_t(end_ - p_)).substr(0, word.size()) == word) {
                p_ += word.size();
                return true;
            }
        }
        eat('-');
        int digits = 0;
        const auto runOfDigits = [&] {
            const char *start = p_;
            while (p_ < end_ && *p_ >= '0' && *p_ <= '9')
                ++p_;
            digits += int(p_ - start);
            return p_ - start;
        };
        // A leading zero stands alone: 01 stops after the 0 and then fails the final digit check.
        // For -12.50, the digits 12 and 50 count four in all, and the number passes.
        if (p_ < end_ && *p_ == '0')
            ++p_, ++digits;
        else if (runOfDigits() == 0)
            return false;
        if (eat('.') && runOfDigits() == 0)
            return false;
        // Integer and fraction digits together may not exceed 15, and the number may not run on
        // into an exponent or another digit.
        return digits <= 15 && (p_ == end_ || (*p_ != 'e' && *p_ != 'E' && !(*p_ >= '0' && *p_ <= '9')));
    }

    // Dispatches on the first byte. Strings and arrays are recorded with their spans; anything
    // else must be a plain scalar and is marked Other, with no span. Array elements may only be
    // strings or plain scalars, so a nested array or object is refused.
    bool value(Value *value)
    {
        if (p_ == end_)
            return false;
        if (*p_ == '"')
            return string(value);
        if (*p_ == '[') {
            value->kind = Value::Array;
            value->begin = p_++;
            skipSpace();
            if (!eat(']')) {
                do {
                    skipSpace();
                    Value element;
                    if (!(p_ < end_ && *p_ == '"' ? string(&element) : plainScalar()))
                        return false;
                    skipSpace();
                } while (eat(','));
                if (!eat(']'))
                    return false;
            }
            value->end = p_;
            return true;
        }
        value->kind = Value::Other;
        return plainScalar();
    }

private:
    const char *p_;
    const char *end_;
};

// A string value with escapes, decoded (the scanner has checked it).
QString unescaped(const Value &value)
{
    QByteArray utf8;
    utf8.reserve(value.end - value.begin);
    for (const char *p = value.begin; p < value.end; ++p) {
        if (*p != '\\') {
            utf8.append(*p);
            continue;
        }
        const char kind = *++p;
        switch (kind) {
        case 'b': utf8.append('\b'); break;
        case 'f': utf8.append('\f'); break;
        case 'n': utf8.append('\n'); break;
        case 'r': utf8.append('\r'); break;
        case 't': utf8.append('\t'); break;
        case 'u':
            utf8.append(QString(QChar(char16_t(hexQuad(p + 1)))).toUtf8());
            // Together with the loop's ++p, this steps over the four hex digits.
            p += 4;
            break;
        default: utf8.append(kind); break; // '"', '\\' and '/'
        }
    }
    return QString::fromUtf8(utf8);
}

} // namespace

// The first request for some bytes decodes them and stores the text under the view; later equal
// bytes get the stored QString back, so a single decode serves every song with that artist or
// label.
QString SongRecordReader::shared(QByteArrayView utf8)
{
    auto found = shared_.constFind(utf8);
    if (found == shared_.cend())
        found = shared_.insert(utf8, QString::fromUtf8(utf8));
    return *found;
}

bool SongRecordReader::read(QByteArrayView element, OriginalsWidget::Song *song)
{
    // Indexed by Field; every entry starts Absent and holds at most one value.
    std::array<Value, FieldCount> values;
    Scanner scanner(element.data(), element.data() + element.size());
    if (!scanner.eat('{'))
        return false;
    scanner.skipSpace();
    if (!scanner.eat('}')) {
        do {
            scanner.skipSpace();
            Value key;
            // A key with escapes is refused rather than decoded, so fieldOf can compare its raw
            // bytes.
            if (!scanner.string(&key) || key.escaped)
                return false;
            scanner.skipSpace();
            if (!scanner.eat(':'))
                return false;
            scanner.skipSpace();
            Value value;
            if (!scanner.value(&value))
                return false;
            // Unknown keys are scanned in full, so their values must be valid too; only known keys
            // are checked for repeats.
            const int field = fieldOf(std::string_view(key.begin, size_t(key.end - key.begin)));
            if (field >= 0) {
                if (values[size_t(field)].kind != Value::Absent)
                    return false; // a repeated key: which one counts is the document's call
                values[size_t(field)] = value;
            }
            scanner.skipSpace();
        } while (scanner.eat(','));
        if (!scanner.eat('}'))
            return false;
    }
    // Anything after the closing brace other than whitespace refuses the record.
    scanner.skipSpace();
    if (!scanner.atEnd())
        return false;

    const auto bytes = [](const char *begin, const char *end) {
        return QByteArrayView(begin, end - begin);
    };
    // Only strings give text; texts that repeat across songs are shared.
    const auto text = [&](Field field, bool share = false) {
        const Value &value = values[size_t(field)];
        if (value.kind != Value::String)
            return QString();
        // Escaped strings are decoded afresh and never shared, since the cache is keyed by raw
        // bytes.
        if (value.escaped)
            return unescaped(value);
        return share ? shared(bytes(value.begin, value.end))
                     : QString::fromUtf8(value.begin, value.end - value.begin);
    };
    // The labels of an array's strings, or of a string's parts.
    const auto addLabels = [&](LabelSet &into, Field field) {
        const Value &value = values[size_t(field)];
        if (value.kind == Value::String && value.escaped) {
            OriginalsWidget::addTextLabels(into, unescaped(value));
        } else if (value.kind == Value::String) {
            // Separators are ASCII, so splitting the bytes splits the text.
            const char *start = value.begin;
            // Running p up to and including end closes the last part: "Pop, Rock /Jazz" gives Pop,
            // Rock and Jazz, and the empty middle part of "a,,b" is dropped after trimming.
            for (const char *p = value.begin; p <= value.end; ++p) {
                if (p == value.end || isListSeparatorByte(*p)) {
                    const char *first = start;
                    const char *last = p;
                    while (first < last && isSpace(*first))
                        ++first;
                    while (last > first && isSpace(last[-1]))
                        --last;
                    if (first < last)
                        into.add(shared(bytes(first, last)));
                    start = p + 1;
                }
            }
        } else if (value.kind == Value::Array) {
            // A second Scanner walks the span already checked, starting after the opening bracket.
            // At the closing bracket eat(',') fails and the loop ends; for [] both the string and
            // plainScalar attempts fail at once, and nothing is added.
            Scanner array(value.begin + 1, value.end);
            do {
                array.skipSpace();
                Value labelValue;
                if (array.string(&labelValue))
                    into.add(labelValue.escaped ? unescaped(labelValue)
                                                : shared(bytes(labelValue.begin, labelValue.end)));
                else
                    array.plainScalar(); // not a string: no label
                array.skipSpace();
            } while (array.eat(','));
        }
    };

    OriginalsWidget::Song read;
    read.id = text(Id);
    read.title = text(Title);
    // Artist, duration and mood go through the shared cache; per-song texts such as id, title and
    // the addresses are decoded separately.
    read.artist = text(Artist, true);
    read.duration = text(Duration, true);
    read.mp3 = text(Mp3);
    read.cover = text(Cover);
    read.youtube_id = text(YoutubeId);
    read.youtube_url = text(YoutubeUrl);
    read.audio_url = text(AudioUrl);
    read.mood = text(Mood, true);
    LabelSet categories, tags, genres, situations;
    // Both category keys feed one set, as do genre and genres, so a record may use either spelling
    // or both.
    addLabels(categories, Categories);
    addLabels(categories, Category);
    addLabels(tags, Tags);
    addLabels(genres, Genre);
    addLabels(genres, Genres);
    addLabels(situations, Situations);
    OriginalsWidget::setLabels(read, categories, tags, std::move(genres), situations);
    *song = std::move(read);
    return true;
}
