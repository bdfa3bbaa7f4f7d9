#include "engine/LongAddressRefusal.h"

#include "base/HexDigit.h"

#include <QByteArray>
#include <QLocale>

#include <string>

namespace {

// Wrappers inside wrappers are taken apart this deep; past it an address is
// judged whole.
constexpr int kDeepestWrapper = 8;

bool equalsNoCase(std::string_view a, std::string_view lowerCase)
{
    if (a.size() != lowerCase.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char c = a[i] >= 'A' && a[i] <= 'Z' ? char(a[i] | 0x20) : a[i];
        if (c != lowerCase[i])
            return false;
    }
    return true;
}

bool isAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The protocol of an address as libmpv reads one ("scheme://": a letter, then
// letters, digits, '.', '-' or '+'); empty for a path.
std::string_view schemeOf(std::string_view address)
{
    const std::size_t colon = address.substr(0, 40).find("://");
    if (colon == std::string_view::npos || colon == 0 || !isAlpha(address[0]))
        return {};
    for (std::size_t i = 1; i < colon; ++i) {
        const char c = address[i];
        if (!isAlpha(c) && !(c >= '0' && c <= '9') && c != '.' && c != '-' && c != '+')
            return {};
    }
    return address.substr(0, colon);
}

// "%xx" escapes decoded, as libmpv decodes "file://" and "archive://" names.
std::string percentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() + 0 && hexDigitValue(text[i + 1]) >= 0 && hexDigitValue(text[i + 2]) >= 0) {
            out.push_back(char(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The file and init-segment names of an edit list ("edl://" without its
// prefix), as libmpv's edit lists are written: entries split by ';' or line
// breaks, "#" lines skipped, header entries starting with '!', parameters
// split by ',' and named by "name=" or by their place (file, start, length),
// and a value of any bytes written as "%N%" followed by its N bytes.
bool forEachEditListName(std::string_view text, const std::function<void(std::string_view)> &visit)
{
    std::size_t at = 0;
    const auto findAny = [&text](std::size_t from, std::string_view of) {
        const std::size_t found = text.find_first_of(of, from);
        return found == std::string_view::npos ? text.size() : found;
    };
    while (at < text.size()) {
        // A comment runs to the line's end; taken to end at a ';' as well,
        // what follows is looked at too.
        if (text[at] == '#') {
            at = findAny(at, ";\n");
            continue;
        }
        if (text[at] == '\n' || text[at] == ';') {
            ++at;
            continue;
        }
        const bool header = text[at] == '!';
        if (header)
            ++at;
        for (int place = 0;; ++place) {
            std::string_view name;
            const std::size_t stop = findAny(at, "=%,;\n");
            if (stop < text.size() && text[stop] == '=' && stop > at) {
                name = text.substr(at, stop - at);
                at = stop + 1;
            } else if (!header && place == 0) {
                name = "file";
            }
            std::string_view value;
            if (at < text.size() && text[at] == '%') {
                // Only a plain decimal count is read the same way as libmpv
                // reads it; any other is a list this cannot take apart.
                std::size_t end = at + 1;
                std::size_t count = 0;
                while (end < text.size() && text[end] >= '0' && text[end] <= '9' && end - at <= 12)
                    count = count * 10 + std::size_t(text[end++] - '0');
                if (end == at + 1 || end >= text.size() || text[end] != '%' || (text[at + 1] == '0' && end > at + 2)
                    || count > text.size() - end - 1)
                    return false;
                value = text.substr(end + 1, count);
                at = end + 1 + count;
            } else {
                const std::size_t end = findAny(at, ",;\n");
                value = text.substr(at, end - at);
                at = end;
            }
            if (name == (header ? std::string_view("init") : std::string_view("file")))
                visit(value);
            if (at >= text.size() || text[at] != ',')
                break;
            ++at;
        }
    }
    return true;
}

bool visitTargets(std::string_view address, const std::function<void(const LongAddressRefusal::Target &)> &visit,
                  int depth)
{
    using Target = LongAddressRefusal::Target;
    const std::string_view scheme = schemeOf(address);
    if (scheme.empty()) {
        visit(Target{address, true});
        return true;
    }
    const std::string_view rest = address.substr(scheme.size() + 3);
    if (depth >= kDeepestWrapper) {
        visit(Target{address, false});
        return false;
    }
    // libmpv's web-video hook hands the rest to yt-dlp; a slice is the
    // address after its range.
    if (equalsNoCase(scheme, "ytdl"))
        return visitTargets(rest, visit, depth + 1);
    if (equalsNoCase(scheme, "slice")) {
        const std::size_t at = rest.find('@');
        return at == std::string_view::npos || visitTargets(rest.substr(at + 1), visit, depth + 1);
    }
    // libavformat gets the rest as it is, whatever protocol it names (its
    // own "file:" or a bare path are read from the disk).
    if (equalsNoCase(scheme, "ffmpeg") || equalsNoCase(scheme, "lavf")) {
        // libavformat's protocol: the letters, digits, '+', '-' and '.' up
        // to a ':'; without one, a file.
        std::size_t end = 0;
        while (end < rest.size() && (isAlpha(rest[end]) || (rest[end] >= '0' && rest[end] <= '9') || rest[end] == '+'
                                     || rest[end] == '-' || rest[end] == '.'))
            ++end;
        const bool named = end > 0 && end < rest.size() && rest[end] == ':';
        if (!named)
            visit(Target{rest, true});
        else if (equalsNoCase(rest.substr(0, end), "file"))
            visit(Target{rest.substr(end + 1), true});
        else
            visit(Target{rest, false});
        return true;
    }
    if (equalsNoCase(scheme, "edl")) {
        bool whole = true;
        const bool read = forEachEditListName(rest, [&](std::string_view name) {
            whole = visitTargets(name, visit, depth + 1) && whole;
        });
        return read && whole;
    }
    if (equalsNoCase(scheme, "archive")) {
        const std::string inner = percentDecoded(rest.substr(0, rest.find('|')));
        return visitTargets(inner, visit, depth + 1);
    }
    if (equalsNoCase(scheme, "file")) {
        const std::string path = percentDecoded(rest);
        visit(Target{path, true});
        return true;
    }
    if (equalsNoCase(scheme, "appending")) {
        visit(Target{rest, true});
        return true;
    }
    // Data, not addresses.
    for (std::string_view data : {"memory", "hex", "data", "null", "fd", "fdclose", "mf"}) {
        if (equalsNoCase(scheme, data))
            return true;
    }
    visit(Target{address, false});
    return true;
}

} // namespace

bool LongAddressRefusal::forEachTarget(std::string_view address, const std::function<void(const Target &)> &visit)
{
    return visitTargets(address, visit, 0);
}

bool LongAddressRefusal::refuses(std::string_view utf8)
{
    // No part is longer than the whole.
    if (utf8.size() <= kLongestAddressBytes)
        return false;
    bool tooLong = false;
    const bool whole = forEachTarget(utf8, [&tooLong](const Target &target) {
        tooLong = tooLong || (!target.local && target.text.size() > kLongestAddressBytes);
    });
    return tooLong || (!whole && utf8.find("://", schemeOf(utf8).size() + 3) != std::string_view::npos);
}

bool LongAddressRefusal::refuses(const QString &address)
{
    // A UTF-16 unit takes at least one byte of UTF-8: only a long address
    // needs converting to be taken apart.
    if (std::size_t(address.size()) * 3 <= kLongestAddressBytes)
        return false;
    const QByteArray utf8 = address.toUtf8();
    return refuses(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

QString LongAddressRefusal::reason()
{
    return QStringLiteral("주소가 %1바이트보다 길어 요청할 수 없음")
        .arg(QLocale(QLocale::Korean, QLocale::SouthKorea).toString(qulonglong(kLongestAddressBytes)));
}
