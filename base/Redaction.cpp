#include "base/Redaction.h"

#include "base/DisplayText.h"
#include "base/FileNames.h"
#include "base/HttpHeaders.h"
#include "base/WebAddress.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

bool isSecretName(const QString &name)
{
    static const QRegularExpression secret(
        QStringLiteral("token|secret|passw|pwd|key|sig|auth|code|session|credential|ticket|cookie"),
        QRegularExpression::CaseInsensitiveOption);
    return secret.match(name).hasMatch();
}

// What happens to a secret "name=value" item: its value masked (logs), the
// whole item dropped (what the player keeps and shows), or its value
// overwritten by as many '*' (a text that must keep its length).
enum class Secrets { Mask, Drop, Blank };

// Which items of a list are secret: those of a token-like name, or every
// value (a web address's query, whatever its names).
enum class Items { Named, Every };

// Handles the "name=value" items of a query, an OAuth fragment or a path
// segment's parameters, joined by any of `separators` ('&' or ';', which
// servers accept alike); each kept item keeps the separator before it. An
// item without "=" is all value.
QString scrubPairs(QStringView text, Secrets mode, Items which, QStringView separators = u"&;")
{
    QString kept;
    bool first = true;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && !separators.contains(text.at(end)))
            ++end;
        const QStringView part = text.mid(start, end - start);
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        const bool named = eq > 0 && isSecretName(QUrl::fromPercentEncoding(part.left(eq).toUtf8()));
        // Every value, but not what holds none: an empty item or value.
        const bool secret = named || (which == Items::Every && mode != Secrets::Drop && eq + 1 < part.size());
        if (!secret || mode != Secrets::Drop) {
            if (!first)
                kept += text.at(start - 1);
            const QStringView name = part.left(eq + 1); // with its "=", or nothing
            if (!secret) {
                kept += part;
            } else {
                kept += name;
                kept += mode == Secrets::Blank ? QString(part.size() - name.size(), QLatin1Char('*'))
                                               : QStringLiteral("***");
            }
            first = false;
        }
        start = end + 1;
    }
    return kept;
}

// The ";name=value" parameters of each path segment ("v.mp4;jsessionid=...").
QString scrubPathParameters(const QString &path, Secrets mode)
{
    if (!path.contains(QLatin1Char(';')))
        return path;
    QStringList segments = path.split(QLatin1Char('/'));
    for (QString &segment : segments) {
        const qsizetype semicolon = segment.indexOf(QLatin1Char(';'));
        if (semicolon < 0)
            continue;
        const QString original = segment.mid(semicolon + 1);
        const QString items = scrubPairs(original, mode, Items::Named, u";");
        segment.truncate(semicolon);
        if (!items.isEmpty() || original.isEmpty())
            segment += QLatin1Char(';') + items;
    }
    return segments.join(QLatin1Char('/'));
}

// The address with the user information of the authority that starts at
// `start` taken out. A password may hold any character, '#', '?', '@' and
// white space included (an address typed on the SMB page is not escaped), so
// the user information runs to the last '@' before the path, not to the
// first '#' or '?'. A '/' in it ends the authority as it stands; only when
// what stands there is no host ("alice:pa", a password that holds a '/') is
// the user information looked for up to the first host followed by a '/'.
// With no host anywhere, the last '@' at all ends it: a secret shown weighs
// more than a path cut short, and what is left holds no '@' that a second
// reading would take for the end of user information.
qsizetype userInfoEnd(QStringView address, qsizetype start)
{
    const qsizetype size = address.size();
    // A host with an optional port, as it stands before the path: an IPv6
    // literal in brackets or a name of host characters, then ":digits".
    const auto isHost = [address](qsizetype from, qsizetype to) {
        qsizetype end = from;
        while (end < to && address.at(end) != QLatin1Char('?') && address.at(end) != QLatin1Char('#'))
            ++end;
        qsizetype at = from;
        if (at < end && address.at(at) == QLatin1Char('[')) {
            while (at < end && address.at(at) != QLatin1Char(']'))
                ++at;
            if (at == end)
                return false;
            ++at;
        } else {
            while (at < end && address.at(at) != QLatin1Char(':')) {
                const QChar c = address.at(at);
                if (!(c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('_')
                      || c == QLatin1Char('~') || c == QLatin1Char('%')))
                    return false;
                ++at;
            }
        }
        if (at < end && address.at(at++) != QLatin1Char(':'))
            return false;
        for (; at < end; ++at) {
            if (!address.at(at).isDigit())
                return false;
        }
        return true;
    };
    qsizetype lastAt = -1;
    for (qsizetype from = start; from <= size;) {
        qsizetype slash = from;
        bool atHere = false;
        while (slash < size && address.at(slash) != QLatin1Char('/')) {
            if (address.at(slash) == QLatin1Char('@')) {
                lastAt = slash;
                atHere = true;
            }
            ++slash;
        }
        // Only a segment that starts the authority or holds an '@' can end
        // it (each part of the address is read once).
        if (from == start || atHere) {
            const qsizetype hostStart = lastAt >= 0 ? lastAt + 1 : start;
            if (isHost(hostStart, slash))
                return hostStart;
        }
        from = slash + 1;
    }
    return lastAt >= 0 ? lastAt + 1 : start;
}

// Works on the text itself, so that an address QUrl would reject is still
// cleaned (QUrl would take a '#' in a password for the fragment).
QString scrubAddress(const QString &pathOrUrl, Secrets mode)
{
    if (!FileNames::hasScheme(pathOrUrl))
        return pathOrUrl; // a local path
    // "ytdl://" only hands the address after it to yt-dlp: the secrets are
    // that address's (read as one, "http:" would be taken for its host).
    if (WebAddress::hasYtdlPrefix(pathOrUrl))
        return WebAddress::kYtdlPrefix + scrubAddress(WebAddress::withoutYtdlPrefix(pathOrUrl), mode);

    // Only what changes is copied: an address may be megabytes long.
    QString out = pathOrUrl;
    const qsizetype authorityStart = out.indexOf(QStringLiteral("://")) + 3;
    const qsizetype userInfo = userInfoEnd(out, authorityStart) - authorityStart;
    if (userInfo > 0 && mode == Secrets::Blank)
        out.replace(authorityStart, userInfo - 1, QString(userInfo - 1, QLatin1Char('*'))); // up to its '@'
    else if (userInfo > 0)
        out.remove(authorityStart, userInfo);
    // The authority ends at the first '/', '?' or '#': read to there only.
    qsizetype authorityEnd = authorityStart;
    while (authorityEnd < out.size() && out.at(authorityEnd) != u'/' && out.at(authorityEnd) != u'?'
           && out.at(authorityEnd) != u'#')
        ++authorityEnd;

    // A query or fragment that held nothing but secrets goes with its "?" or
    // "#" when they are dropped.
    const auto keeps = [mode](const QString &before, const QString &after) {
        return mode != Secrets::Drop || !after.isEmpty() || before.isEmpty();
    };
    const qsizetype hash = out.indexOf(QLatin1Char('#'), authorityEnd);
    QString fragment;
    bool keepFragment = false;
    if (hash >= 0) {
        const QString original = out.mid(hash + 1);
        fragment = scrubPairs(original, mode, Items::Named);
        keepFragment = keeps(original, fragment);
        out.truncate(hash);
    }
    const qsizetype question = out.indexOf(QLatin1Char('?'), authorityEnd);
    if (question >= 0) {
        const QString original = out.mid(question + 1);
        // A web address's query values are secret whatever their names
        // (a signature, a signed token): the logs show none of them.
        const QString query = scrubPairs(original, mode, Items::Every);
        out.truncate(question);
        if (keeps(original, query))
            out += QLatin1Char('?') + query;
    }
    if (keepFragment)
        out += QLatin1Char('#') + fragment;
    const qsizetype pathEnd = question >= 0 ? question : (hash >= 0 ? hash : out.size());
    if (QStringView(out).mid(authorityEnd, pathEnd - authorityEnd).contains(QLatin1Char(';'))) {
        out.replace(authorityEnd, pathEnd - authorityEnd,
                    scrubPathParameters(out.mid(authorityEnd, pathEnd - authorityEnd), mode));
    }
    return out;
}

// Free text comes from outside (tags, names, libmpv's lines) and may be
// megabytes long: every rule below reads each character a bounded number of
// times, and a text longer than this is cut to what a view shows before any
// rule runs (see redactBounded).
constexpr qsizetype kLongestRedactedText = 2 * DisplayText::kMaxShownChars;

// A rule matches step by step from an offset; the text's UTF-16 is checked
// once (redactText makes it valid), not again at every step.
QRegularExpressionMatch matchFrom(const QRegularExpression &pattern, const QString &text, qsizetype from)
{
    return pattern.match(text, from, QRegularExpression::NormalMatch,
                         QRegularExpression::DontCheckSubjectStringMatchOption);
}

// A part of a text that a rule hides: replaced by "***", or taken out (the
// user information of an address, which leaves the address readable).
struct Hidden
{
    qsizetype start;
    qsizetype end;
    bool removed = false;
};
using HiddenParts = std::vector<Hidden>;

// For each match of `pattern` that `secret` accepts, notes the value
// `valueOf` finds for it (a range of `text`) as hidden. Matching goes on
// after a value once it is hidden, so a long value is read once however many
// names it holds; after any other match it goes on after the match.
template <typename Accept, typename Value>
void findValues(const QString &text, const QRegularExpression &pattern, Accept secret, Value valueOf,
                HiddenParts &hidden)
{
    qsizetype from = 0;
    while (from <= text.size()) {
        const QRegularExpressionMatch match = matchFrom(pattern, text, from);
        if (!match.hasMatch())
            break;
        from = std::max(match.capturedEnd(0), match.capturedStart(0) + 1);
        if (!secret(match))
            continue;
        const auto [start, end] = valueOf(match);
        from = std::max(from, end);
        if (end <= start || QStringView(text).mid(start, end - start) == u"***")
            continue;
        hidden.push_back({start, end});
    }
}

// `text` without the parts the rules found. Every rule reads the same text,
// so no rule's mask can take away what another needs to see (the "@" that
// ends a user name, the name before a value), whatever order they run in.
// Parts that overlap or touch are hidden together, as one "***" (or taken
// out, when all of them are user information).
QString hide(const QString &text, HiddenParts parts)
{
    if (parts.empty())
        return text;
    std::sort(parts.begin(), parts.end(), [](const Hidden &a, const Hidden &b) { return a.start < b.start; });
    QString result;
    qsizetype done = 0;
    for (auto part = parts.cbegin(); part != parts.cend();) {
        qsizetype end = part->end;
        bool removed = part->removed;
        auto next = part + 1;
        for (; next != parts.cend() && next->start <= end; ++next) {
            end = std::max(end, next->end);
            removed = removed && next->removed;
        }
        result += QStringView(text).mid(done, part->start - done);
        if (!removed)
            result += QStringLiteral("***");
        done = end;
        part = next;
    }
    result += QStringView(text).mid(done);
    return result;
}

// The value range of capture `group`.
auto captured(int group)
{
    return [group](const QRegularExpressionMatch &match) {
        return std::pair{match.capturedStart(group), match.capturedEnd(group)};
    };
}

// The value that starts where the match ends and runs to the first of
// `stops` (or the end of the text), without white space at its end when
// `trimmed`.
auto runningTo(const QString &text, QStringView stops, bool trimmed)
{
    return [&text, stops, trimmed](const QRegularExpressionMatch &match) {
        const qsizetype start = match.capturedEnd(0);
        qsizetype end = start;
        while (end < text.size() && !stops.contains(text.at(end)))
            ++end;
        while (trimmed && end > start && text.at(end - 1).isSpace())
            --end;
        return std::pair{start, end};
    };
}

// The value of an option that starts where the match ends: within the
// quotes it opens with, up to the last such quote of its line, or else to the
// end of its line (before the " -> 1" with which libmpv ends a property it
// set). Each line's end and last quotes are looked for once, however many
// options it names.
auto optionValue(const QString &text)
{
    struct Line
    {
        qsizetype start = -1;
        qsizetype end = -1;
        qsizetype lastSingle = -1;
        qsizetype lastDouble = -1;
    };
    return [&text, line = Line()](const QRegularExpressionMatch &match) mutable {
        qsizetype start = match.capturedEnd(0);
        if (start >= line.end) {
            line = Line{start, start};
            while (line.end < text.size() && text.at(line.end) != QLatin1Char('\n')
                   && text.at(line.end) != QLatin1Char('\r')) {
                if (text.at(line.end) == QLatin1Char('\''))
                    line.lastSingle = line.end;
                else if (text.at(line.end) == QLatin1Char('"'))
                    line.lastDouble = line.end;
                ++line.end;
            }
        }
        if (start < line.end && (text.at(start) == QLatin1Char('\'') || text.at(start) == QLatin1Char('"'))) {
            const qsizetype close = text.at(start) == QLatin1Char('\'') ? line.lastSingle : line.lastDouble;
            ++start;
            if (close >= start)
                return std::pair{start, close};
        }
        // libmpv ends a property it set with its result: "name=value -> 1".
        qsizetype end = line.end;
        while (end > start && text.at(end - 1).isDigit())
            --end;
        if (end < line.end && end > start && text.at(end - 1) == QLatin1Char('-'))
            --end;
        if (end < line.end && end - start >= 4 && QStringView(text).mid(end - 4, 4) == u" -> ")
            return std::pair{start, end - 4};
        return std::pair{start, line.end};
    };
}

bool always(const QRegularExpressionMatch &)
{
    return true;
}

// User information: whatever stands between a "://" and the last "@" before
// the path (the first "/" after it) or the end of the line. A password may
// hold any character ('#', '?', white space, quotes), so nothing else ends
// it; the authority of each "://" is read once.
void findUserInfo(const QString &text, HiddenParts &hidden)
{
    qsizetype from = 0;
    for (qsizetype scheme; (scheme = text.indexOf(QLatin1String("://"), from)) >= 0;) {
        const qsizetype start = scheme + 3;
        qsizetype end = start;
        qsizetype at = -1;
        while (end < text.size() && text.at(end) != QLatin1Char('/') && text.at(end) != QLatin1Char('\n')
               && text.at(end) != QLatin1Char('\r')) {
            if (text.at(end) == QLatin1Char('@'))
                at = end;
            ++end;
        }
        if (at >= 0)
            hidden.push_back({start, at + 1, true});
        // The "/" that ended this authority may begin the next "://".
        from = std::max(start, end - 1);
    }
}

// What ends an address in a line: white space, a quote or a bracket.
bool endsAddress(QChar c)
{
    return QStringView(u" \t\r\n\f\v\"'<>`").contains(c);
}

// Every value of the query of each address ("scheme://host/p?a=1&b=2"): a
// web address's query values are secret whatever their names. The query
// starts at the first '?' after the address's user information (see
// findUserInfo), before a quote, a bracket or the line's end, and runs to
// its fragment, white space or such an end; an item without "=" is all
// value. The text after each "://" is read once.
void findQueryValues(const QString &text, HiddenParts &hidden)
{
    qsizetype from = 0;
    for (qsizetype scheme; (scheme = text.indexOf(QLatin1String("://"), from)) >= 0;) {
        const qsizetype start = scheme + 3;
        qsizetype at = -1;
        qsizetype end = start;
        while (end < text.size() && text.at(end) != QLatin1Char('/') && text.at(end) != QLatin1Char('\n')
               && text.at(end) != QLatin1Char('\r')) {
            if (text.at(end) == QLatin1Char('@'))
                at = end;
            ++end;
        }
        // An address may hold spaces as it was typed ("a b.mp4?st=..."):
        // only a quote, a bracket or the line's end ends the search.
        qsizetype item = at >= 0 ? at + 1 : start;
        while (item < text.size() && text.at(item) != QLatin1Char('?')
               && (text.at(item) == QLatin1Char(' ') || text.at(item) == QLatin1Char('\t')
                   || !endsAddress(text.at(item))))
            ++item;
        if (item < text.size() && text.at(item) == QLatin1Char('?')) {
            while (item < text.size() && text.at(item) != QLatin1Char('#') && !endsAddress(text.at(item))) {
                ++item; // past the '?', '&' or ';' before the item
                qsizetype itemEnd = item;
                qsizetype value = -1;
                while (itemEnd < text.size() && !QStringView(u"&;#").contains(text.at(itemEnd))
                       && !endsAddress(text.at(itemEnd))) {
                    if (value < 0 && text.at(itemEnd) == QLatin1Char('='))
                        value = itemEnd + 1;
                    ++itemEnd;
                }
                const qsizetype valueStart = value >= 0 ? value : item;
                if (valueStart < itemEnd && QStringView(text).mid(valueStart, itemEnd - valueStart) != u"***")
                    hidden.push_back({valueStart, itemEnd});
                item = itemEnd;
            }
        }
        // The "/" that ended the authority may begin the next "://".
        from = std::max({start, end - 1, item});
    }
}

// The secrets the address rules of redactText find in `text`.
void findAddressSecrets(const QString &text, HiddenParts &hidden)
{
    // A query or fragment item: its value runs to the next item, white space
    // or a quote, so an address cut short by a space still loses its token.
    // Only the name is matched (the value is read after it), so that an item
    // inside another's value (";x=?access_token=...") is seen too.
    static const QRegularExpression pair(QStringLiteral("[?&#;]([^=&#?;\\s\"'<>`]+)="));

    findUserInfo(text, hidden);
    findQueryValues(text, hidden);
    if (text.contains(QLatin1Char('='))) {
        findValues(
            text, pair,
            [](const QRegularExpressionMatch &match) {
                return isSecretName(QUrl::fromPercentEncoding(match.captured(1).toUtf8()));
            },
            runningTo(text, u"&#; \t\r\n\f\v\"'<>`", false), hidden);
    }
}

// The address rules of redactText, once.
QString redactAddressesOnce(const QString &text)
{
    HiddenParts hidden;
    findAddressSecrets(text, hidden);
    return hide(text, std::move(hidden));
}

// One pass of every rule of redactText.
QString redactTextOnce(const QString &text)
{
    // Options whose whole value is headers, cookies, a proxy or a helper's
    // arguments, as libmpv logs them: "'name' = 'value'", "name=value",
    // "name: value" (also as "file-local-options/name"). A quoted value runs
    // to the last such quote of the line (it may hold quotes itself: a
    // cookie, a header), any other to the end of the line (a map of
    // libavformat's options is written with quotes inside it; libmpv's
    // "%n%" quoting lets a value hold commas).
    static const QString secretOptions = QStringLiteral(
        "http-header-fields|stream-lavf-o|demuxer-lavf-o|ytdl-raw-options|cookies|user-agent|referrer|http-proxy");
    static const QRegularExpression option(
        QStringLiteral("(?:%1)['\"]?[ \\t]*[=:][ \\t]*").arg(secretOptions), QRegularExpression::CaseInsensitiveOption);
    // A header field "Name: value" (the name of any HTTP token characters);
    // its value runs to a comma (libmpv's list separator), a quote or the end
    // of the line. Only the name is matched (the value is read after it), so
    // that "Running: ... Cookie: x" is still seen for its second field.
    static const QRegularExpression field(
        QStringLiteral("(?<![\\w.!#$%&'*+^`|~-])([\\w.!#$%&'*+^`|~-]+)[ \\t]*:[ \\t]*"));
    // An authorisation scheme and its credentials, wherever they stand.
    static const QRegularExpression scheme(
        QStringLiteral("(?<![\\w-])(?:Basic|Bearer|Digest|DeepL-Auth-Key)[ \\t]+([\\w.~+/=-]{6,})"),
        QRegularExpression::CaseInsensitiveOption);
    // A command-line option and its value (which is not the next option);
    // hidden when the option names a password, user, token, key, secret ...
    static const QRegularExpression argument(
        QStringLiteral("(?<![\\w-])--([\\w-]+)(?:[=,]|[ \\t]+)(?!--)([^\\s'\",]+)"));
    static const QRegularExpression secretArgument(
        QStringLiteral("pass|user|token|key|secret|auth|cookie|twofactor|session|credential"),
        QRegularExpression::CaseInsensitiveOption);

    // The value argument of a command on one of those options, as libmpv
    // logs the commands it runs: 'name="ytdl-raw-options", ..., value="..."'.
    static const QRegularExpression optionName(secretOptions, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression commandValue(QStringLiteral("(?<![\\w-])value=\"([^\"]*)\""));

    HiddenParts hidden;
    findValues(text, option, always, optionValue(text), hidden);
    if (text.contains(optionName))
        findValues(text, commandValue, always, captured(1), hidden);
    if (text.contains(QLatin1Char(':'))) {
        findValues(
            text, field,
            [](const QRegularExpressionMatch &match) {
                // A quote before the name is libmpv's, not the name's.
                return HttpHeaderFields::isCredentialName(match.captured(1).remove(QLatin1Char('\'')));
            },
            runningTo(text, u",'\"\r\n", true), hidden);
    }
    findValues(text, scheme, always, captured(1), hidden);
    if (text.contains(QLatin1String("--"))) {
        findValues(
            text, argument,
            [](const QRegularExpressionMatch &match) { return secretArgument.match(match.captured(1)).hasMatch(); },
            captured(2), hidden);
    }
    findAddressSecrets(text, hidden);
    return hide(text, std::move(hidden));
}

// Runs the rules until nothing changes: one rule's mask can complete
// another's match (a user name removed joins two words). A few rounds settle
// any real text; one that still changes after them is made of nothing but
// such traps and is masked whole, so the work stays linear in its length.
template <typename Pass>
QString untilStable(const QString &text, Pass pass)
{
    constexpr int kMaxRounds = 6;
    QString out = text;
    if (!QStringView(out).isValidUtf16()) {
        // A lone surrogate half cannot be shown or matched; it becomes U+FFFD.
        for (qsizetype i = 0; i < out.size(); ++i) {
            const QChar c = out.at(i);
            if (c.isHighSurrogate() && i + 1 < out.size() && out.at(i + 1).isLowSurrogate())
                ++i;
            else if (c.isSurrogate())
                out[i] = QChar::ReplacementCharacter;
        }
    }
    for (int round = 0; round < kMaxRounds; ++round) {
        QString next = pass(out);
        if (next == out)
            return out;
        out = std::move(next);
    }
    return QStringLiteral("***");
}

// `text` cut to `length` (never inside a surrogate pair), ending in "…". An
// address cut inside its authority may have lost the "@" that ends its user
// information: it then keeps only its scheme.
QString cutForRedaction(const QString &text, qsizetype length)
{
    qsizetype keep = length - 1; // room for "…"
    if (text.at(keep - 1).isHighSurrogate())
        --keep;
    QString cut = text.left(keep);
    const qsizetype scheme = cut.lastIndexOf(QLatin1String("://"));
    if (scheme >= 0) {
        qsizetype end = scheme + 3;
        while (end < cut.size() && cut.at(end) != QLatin1Char('/') && cut.at(end) != QLatin1Char('\n')
               && cut.at(end) != QLatin1Char('\r'))
            ++end;
        if (end == cut.size())
            cut.truncate(scheme + 3);
    }
    return cut + QChar(0x2026);
}

// The rules of `pass` run on `text`, cut first when it is far longer than
// a view shows. A mask may lengthen a text ("key=1" -> "key=***", by a
// third at most): one near the bound that grew past it is redacted again
// from its cut form, so that what comes out is never cut again and
// redacting it once more changes nothing.
template <typename Pass>
QString redactBounded(const QString &text, Pass pass)
{
    QString out = untilStable(boundedLogLine(text), pass);
    if (out.size() > kLongestRedactedText)
        out = untilStable(cutForRedaction(text, DisplayText::kMaxShownChars), pass);
    return out;
}

} // namespace

QString redactAddress(const QString &pathOrUrl)
{
    return scrubAddress(pathOrUrl, Secrets::Mask);
}

QString withoutCredentials(const QString &pathOrUrl)
{
    return scrubAddress(pathOrUrl, Secrets::Drop);
}

QString redactAddressList(const QStringList &pathsOrUrls, const QString &separator)
{
    QStringList shown;
    shown.reserve(pathsOrUrls.size());
    for (const QString &entry : pathsOrUrls)
        shown.append(DisplayText::bounded(redactAddress(entry)));
    return shown.join(separator);
}

QString redactAddressesInText(const QString &text)
{
    return redactBounded(text, redactAddressesOnce);
}

QString titleFromEngine(const QString &mediaTitle, const QString &engineFilename, const QString &pathOrUrl)
{
    if (mediaTitle.isEmpty() || mediaTitle == engineFilename)
        return FileNames::shownName(pathOrUrl);
    return redactAddressesInText(mediaTitle);
}

QString boundedLogLine(const QString &text)
{
    return text.size() > kLongestRedactedText ? cutForRedaction(text, DisplayText::kMaxShownChars) : text;
}

QString redactText(const QString &text)
{
    return redactBounded(text, redactTextOnce);
}

QString addressBlanked(const QString &pathOrUrl)
{
    const QString blanked = scrubAddress(pathOrUrl, Secrets::Blank);
    if (blanked.size() == pathOrUrl.size())
        return blanked;
    // Not expected; but nothing of the address is kept rather than a secret.
    const qsizetype scheme = pathOrUrl.indexOf(QLatin1String("://"));
    return pathOrUrl.left(scheme + 3) + QString(pathOrUrl.size() - scheme - 3, QLatin1Char('*'));
}

RedactedPieces redactPieces(const QStringList &pieces)
{
    // The pieces joined by a character no rule stops at, so a value, a user
    // name or an address runs on over it as it ran over the line break.
    constexpr QChar joint(0xE000);
    QString text;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            text += joint;
        text += QString(pieces.at(i)).replace(joint, QChar::ReplacementCharacter);
    }
    const QString redacted = redactText(text);
    RedactedPieces result;
    result.lines = redacted.split(joint);
    // The last piece ends inside an address (nothing has ended it), or in a
    // value a rule hides up to its end.
    const qsizetype scheme = text.lastIndexOf(QLatin1String("://"));
    bool inAddress = scheme >= 0;
    for (qsizetype i = scheme + 3; inAddress && i < text.size(); ++i)
        inAddress = !endsAddress(text.at(i));
    result.mayGoOn = inAddress || redacted.endsWith(QLatin1String("***"));
    return result;
}
