/*
 * Locates the file values in libmpv edit list text and rewrites them. parts() splits entries at
 * newlines or ";", skips "#" comments, and reads comma-separated fields as "name=value" or
 * positional. Each value is either plain or length-prefixed as "%n%bytes". replaced() splices
 * escaped names over the spans that parts() recorded.
 */
#include "engine/EditList.h"

namespace {

// The first of `stops` at or after `from`, or the end.
qsizetype firstOf(QByteArrayView text, qsizetype from, QByteArrayView stops)
{
    for (qsizetype i = from; i < text.size(); ++i) {
        if (stops.contains(text.at(i)))
            return i;
    }
    return text.size();
}

// The length in "%<bytes>%": plain decimal digits only, no leading zero.
std::optional<qsizetype> lengthOf(QByteArrayView digits)
{
    // At most 12 digits keeps value * 10 within qsizetype; "07" and an empty length are refused,
    // which fails the whole parse.
    if (digits.isEmpty() || digits.size() > 12 || (digits.size() > 1 && digits.front() == '0'))
        return std::nullopt;
    qsizetype value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::optional<QList<EditList::Part>> EditList::parts(QByteArrayView text)
{
    QList<Part> found;
    qsizetype at = 0;
    const qsizetype end = text.size();
    while (at < end) {
        const char c = text.at(at);
        if (c == '#') {
            // A comment runs to the line's end, past any ";".
            const qsizetype line = text.indexOf('\n', at);
            at = line < 0 ? end : line + 1;
            continue;
        }
        if (c == '\n' || c == ';') {
            ++at;
            continue;
        }
        const bool header = c == '!';
        if (header)
            ++at;
        for (int index = 0;; ++index) {
            // "name=value", or a value whose name its place gives.
            QByteArrayView name;
            const qsizetype stop = firstOf(text, at, "=%,;\n");
            // stop > at needs a non-empty name: in "=x" the '=' sits at at, so "=x" is read as a
            // plain value.
            if (stop > at && stop < end && text.at(stop) == '=') {
                name = text.sliced(at, stop - at);
                at = stop + 1;
            }
            const qsizetype valueAt = at;
            QByteArrayView value;
            if (at < end && text.at(at) == '%') {
                const qsizetype close = text.indexOf('%', at + 1);
                if (close < 0)
                    return std::nullopt;
                const std::optional<qsizetype> length = lengthOf(text.sliced(at + 1, close - at - 1));
                // The counted bytes must fit in what remains: "%5%abc" at the end has only 3, so
                // parts() returns nothing.
                if (!length || *length > end - close - 1)
                    return std::nullopt;
                value = text.sliced(close + 1, *length);
                at = close + 1 + *length;
            } else {
                const qsizetype valueEnd = firstOf(text, at, ",;\n");
                value = text.sliced(at, valueEnd - at);
                at = valueEnd;
            }
            // Only the first unnamed field, or one named "file", is a file; entries starting with
            // "!" never are.
            const bool file = !header && (name.isNull() ? index == 0 : name == "file");
            if (file)
                found.append({value.toByteArray(), valueAt, at - valueAt});
            if (at < end && text.at(at) == ',') {
                ++at;
                continue;
            }
            break;
        }
        // What follows a value that ends early ("%3%abcdef") begins the
        // next entry, as it does for libmpv.
    }
    return found;
}

bool EditList::isEditListFile(QByteArrayView head)
{
    // The header must end the first line, followed by LF or CRLF.
    return head.startsWith(kFileHeader)
           && (head.sliced(kFileHeader.size()).startsWith('\n') || head.sliced(kFileHeader.size()).startsWith("\r\n"));
}

QByteArray EditList::escaped(QByteArrayView value)
{
    return '%' + QByteArray::number(value.size()) + '%' + value.toByteArray();
}

QByteArray EditList::replaced(QByteArrayView text, const QList<std::pair<Part, QByteArray>> &replacements)
{
    QByteArray out;
    qsizetype from = 0;
    for (const auto &[part, name] : replacements) {
        // Replacements are taken in the ascending, non-overlapping order parts() returns, and the
        // text between them is copied unchanged.
        out += text.sliced(from, part.at - from);
        out += escaped(name);
        from = part.at + part.length;
    }
    out += text.sliced(from);
    return out;
}
