#include "base/Redaction.h"

#include "base/FileNames.h"
#include "base/HttpHeaders.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace {

bool isSecretName(const QString &name)
{
    static const QRegularExpression secret(
        QStringLiteral("token|secret|passw|pwd|key|sig|auth|code|session|credential|ticket|cookie"),
        QRegularExpression::CaseInsensitiveOption);
    return secret.match(name).hasMatch();
}

// What happens to a secret "name=value" item: its value masked (logs), or
// the whole item dropped (what the player keeps and shows).
enum class Secrets { Mask, Drop };

// Handles the "name=value" items of a query, an OAuth fragment or a path
// segment's parameters, joined by any of `separators` ('&' or ';', which
// servers accept alike); each kept item keeps the separator before it.
QString scrubPairs(QStringView text, Secrets mode, QStringView separators = u"&;")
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
        const bool secret = eq > 0 && isSecretName(QUrl::fromPercentEncoding(part.left(eq).toUtf8()));
        if (!secret || mode == Secrets::Mask) {
            if (!first)
                kept += text.at(start - 1);
            kept += secret ? part.left(eq).toString() + QStringLiteral("=***") : part.toString();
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
        const QString items = scrubPairs(original, mode, u";");
        segment.truncate(semicolon);
        if (!items.isEmpty() || original.isEmpty())
            segment += QLatin1Char(';') + items;
    }
    return segments.join(QLatin1Char('/'));
}

// Works on the text itself, so that an address QUrl would reject is still
// cleaned.
QString scrubAddress(const QString &pathOrUrl, Secrets mode)
{
    if (!FileNames::hasScheme(pathOrUrl))
        return pathOrUrl; // a local path

    QString out = pathOrUrl;
    const int authorityStart = out.indexOf(QStringLiteral("://")) + 3;
    int authorityEnd = out.size();
    for (const QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const int at = out.indexOf(stop, authorityStart);
        if (at >= 0 && at < authorityEnd)
            authorityEnd = at;
    }
    const int atSign = out.lastIndexOf(QLatin1Char('@'), authorityEnd - 1);
    if (atSign >= authorityStart) {
        out.remove(authorityStart, atSign - authorityStart + 1);
        authorityEnd -= atSign - authorityStart + 1;
    }

    // A query or fragment that held nothing but secrets goes with its "?" or
    // "#" when they are dropped.
    const auto keeps = [mode](const QString &before, const QString &after) {
        return mode == Secrets::Mask || !after.isEmpty() || before.isEmpty();
    };
    const int hash = out.indexOf(QLatin1Char('#'), authorityEnd);
    QString fragment;
    bool keepFragment = false;
    if (hash >= 0) {
        const QString original = out.mid(hash + 1);
        fragment = scrubPairs(original, mode);
        keepFragment = keeps(original, fragment);
        out.truncate(hash);
    }
    const int question = out.indexOf(QLatin1Char('?'), authorityEnd);
    if (question >= 0) {
        const QString original = out.mid(question + 1);
        const QString query = scrubPairs(original, mode);
        out.truncate(question);
        if (keeps(original, query))
            out += QLatin1Char('?') + query;
    }
    if (keepFragment)
        out += QLatin1Char('#') + fragment;
    const qsizetype pathEnd = question >= 0 ? question : (hash >= 0 ? hash : out.size());
    out.replace(authorityEnd, pathEnd - authorityEnd,
                scrubPathParameters(out.mid(authorityEnd, pathEnd - authorityEnd), mode));
    return out;
}

// Replaces capture `group` of every match of `pattern` that `secret` accepts
// with "***".
template <typename Accept>
QString maskGroup(const QString &text, const QRegularExpression &pattern, int group, Accept secret)
{
    QString result;
    qsizetype done = 0;
    QRegularExpressionMatchIterator matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (match.capturedStart(group) < done || match.capturedLength(group) == 0
            || match.captured(group) == QLatin1String("***") || !secret(match))
            continue;
        result += QStringView(text).mid(done, match.capturedStart(group) - done);
        result += QStringLiteral("***");
        done = match.capturedEnd(group);
    }
    if (done == 0)
        return text;
    result += QStringView(text).mid(done);
    return result;
}

bool always(const QRegularExpressionMatch &)
{
    return true;
}

// The address rules of redactText, once.
QString redactAddressesOnce(const QString &text)
{
    // User information: whatever stands between a "://" and the last "@"
    // before the end of that authority (a "/", "?" or "#", white space or a
    // quote), as redactAddress reads it, wherever "://" appears.
    static const QRegularExpression userInfo(QStringLiteral("://[^/?#\\s\"'<>`]*@"));
    // A query or fragment item: its value runs to the next item, white space
    // or a quote, so an address cut short by a space still loses its token.
    // Only the name is taken in (the value is looked ahead at), so that an
    // item inside another's value (";x=?access_token=...") is seen too.
    static const QRegularExpression pair(
        QStringLiteral("([?&#;])([^=&#?;\\s\"'<>`]+)=(?=([^&#;\\s\"'<>`]*))"));

    QString out = text;
    if (out.contains(QLatin1String("://")))
        out.replace(userInfo, QStringLiteral("://"));
    if (out.contains(QLatin1Char('='))) {
        out = maskGroup(out, pair, 3, [](const QRegularExpressionMatch &match) {
            return isSecretName(QUrl::fromPercentEncoding(match.captured(2).toUtf8()));
        });
    }
    return out;
}

// One pass of every rule of redactText.
QString redactTextOnce(const QString &text)
{
    // Options whose whole value is headers, cookies or a helper's arguments,
    // as libmpv logs them: "'name' = 'value'", "name=value", "name: value"
    // (also as "file-local-options/name"). The value runs to a quote or the
    // end of the line: libmpv's "%n%" quoting lets it hold commas.
    static const QString secretOptions =
        QStringLiteral("http-header-fields|stream-lavf-o|demuxer-lavf-o|ytdl-raw-options");
    static const QRegularExpression option(
        QStringLiteral("(?:%1)['\"]?[ \\t]*[=:][ \\t]*['\"]?([^'\"\\r\\n]*)").arg(secretOptions),
        QRegularExpression::CaseInsensitiveOption);
    // A header field "Name: value" (the name of any HTTP token characters);
    // its value runs to a comma (libmpv's list separator), a quote or the end
    // of the line. Only the name is taken in (the value is looked ahead at),
    // so that "Running: ... Cookie: x" is still seen for its second field.
    static const QRegularExpression field(
        QStringLiteral("(?<![\\w.!#$%&'*+^`|~-])([\\w.!#$%&'*+^`|~-]+)[ \\t]*:[ \\t]*(?=([^,'\"\\r\\n]*[^,'\"\\s]))"));
    // An authorisation scheme and its credentials, wherever they stand.
    static const QRegularExpression scheme(
        QStringLiteral("(?<![\\w-])(?:Basic|Bearer|Digest|DeepL-Auth-Key)[ \\t]+([\\w.~+/=-]{6,})"),
        QRegularExpression::CaseInsensitiveOption);
    // A command-line option that names a secret, and its value (which is
    // not the next option).
    static const QRegularExpression argument(
        QStringLiteral("(?<![\\w-])--[\\w-]*(?:pass|user|token|key|secret|auth|cookie|twofactor|session|credential)"
                       "[\\w-]*(?:[=,]|[ \\t]+)(?!--)([^\\s'\",]+)"),
        QRegularExpression::CaseInsensitiveOption);

    // The value argument of a command on one of those options, as libmpv
    // logs the commands it runs: 'name="ytdl-raw-options", ..., value="..."'.
    static const QRegularExpression optionName(secretOptions, QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression commandValue(QStringLiteral("(?<![\\w-])value=\"([^\"]*)\""));

    // The rules that mask what follows a name come first: the address rules
    // may mask a name together with a value and leave what followed it.
    QString out = maskGroup(text, option, 1, always);
    if (out.contains(optionName))
        out = maskGroup(out, commandValue, 1, always);
    if (out.contains(QLatin1Char(':'))) {
        out = maskGroup(out, field, 2, [](const QRegularExpressionMatch &match) {
            // A quote before the name is libmpv's, not the name's.
            return HttpHeaderFields::isCredentialName(match.captured(1).remove(QLatin1Char('\'')));
        });
    }
    out = maskGroup(out, scheme, 1, always);
    if (out.contains(QLatin1String("--")))
        out = maskGroup(out, argument, 1, always);
    return redactAddressesOnce(out);
}

// Runs the rules until nothing changes: one rule's mask can complete
// another's match (a user name removed joins two words). Every change takes
// characters out or masks a value that was not "***" yet, so the rounds end;
// the bound only guards against a mistake in that.
template <typename Pass>
QString untilStable(const QString &text, Pass pass)
{
    QString out = text;
    for (qsizetype round = 0; round < text.size() + 8; ++round) {
        const QString next = pass(out);
        if (next == out)
            break;
        out = next;
    }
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
        shown.append(redactAddress(entry));
    return shown.join(separator);
}

QString redactAddressesInText(const QString &text)
{
    return untilStable(text, redactAddressesOnce);
}

QString titleFromEngine(const QString &mediaTitle, const QString &engineFilename, const QString &pathOrUrl)
{
    if (mediaTitle.isEmpty() || mediaTitle == engineFilename)
        return FileNames::shownName(pathOrUrl);
    return redactAddressesInText(mediaTitle);
}

QString redactText(const QString &text)
{
    return untilStable(text, redactTextOnce);
}
