#include "engine/Redaction.h"

#include "engine/FileNames.h"

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace {

bool isSecretName(const QString &name)
{
    static const QRegularExpression secret(
        QStringLiteral("token|secret|passw|pwd|key|sig|auth|code|session|credential|ticket"),
        QRegularExpression::CaseInsensitiveOption);
    return secret.match(name).hasMatch();
}

// Redacts "name=value" pairs joined by '&' (query strings and OAuth fragments).
QString redactPairs(const QString &text, bool *changed)
{
    QStringList parts = text.split(QLatin1Char('&'));
    for (QString &part : parts) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq <= 0)
            continue;
        if (isSecretName(QUrl::fromPercentEncoding(part.left(eq).toUtf8()))) {
            part = part.left(eq) + QStringLiteral("=***");
            *changed = true;
        }
    }
    return parts.join(QLatin1Char('&'));
}

} // namespace

QString redactAddress(const QString &pathOrUrl)
{
    if (!FileNames::hasScheme(pathOrUrl))
        return pathOrUrl; // a local path

    // Work on the text itself so an address that QUrl would reject is still redacted.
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

    bool changed = false;
    const int hash = out.indexOf(QLatin1Char('#'), authorityEnd);
    QString fragment;
    if (hash >= 0) {
        fragment = out.mid(hash + 1);
        out.truncate(hash);
        fragment = redactPairs(fragment, &changed);
    }
    const int question = out.indexOf(QLatin1Char('?'), authorityEnd);
    if (question >= 0)
        out = out.left(question + 1) + redactPairs(out.mid(question + 1), &changed);
    if (hash >= 0)
        out += QLatin1Char('#') + fragment;
    return out;
}

QString redactAddressList(const QStringList &pathsOrUrls, const QString &separator)
{
    QStringList shown;
    shown.reserve(pathsOrUrls.size());
    for (const QString &entry : pathsOrUrls)
        shown.append(redactAddress(entry));
    return shown.join(separator);
}

QString redactText(const QString &text)
{
    // User information: whatever stands between a "://" and the last "@"
    // before the end of that authority (a "/", "?" or "#", white space or a
    // quote), as redactAddress reads it, wherever "://" appears.
    static const QRegularExpression userInfo(QStringLiteral("://[^/?#\\s\"'<>`]*@"));
    // A query or fragment item: its value runs to the next item, white space
    // or a quote, so an address cut short by a space still loses its token.
    static const QRegularExpression pair(QStringLiteral("([?&#;])([^=&#?;\\s\"'<>`]+)=([^&#;\\s\"'<>`]*)"));

    QString out = text;
    if (out.contains(QLatin1String("://")))
        out.replace(userInfo, QStringLiteral("://"));
    if (!out.contains(QLatin1Char('=')))
        return out;

    QString result;
    result.reserve(out.size());
    qsizetype done = 0;
    QRegularExpressionMatchIterator pairs = pair.globalMatch(out);
    while (pairs.hasNext()) {
        const QRegularExpressionMatch match = pairs.next();
        if (!isSecretName(QUrl::fromPercentEncoding(match.captured(2).toUtf8())))
            continue;
        result += QStringView(out).mid(done, match.capturedStart(3) - done);
        result += QStringLiteral("***");
        done = match.capturedEnd(3);
    }
    result += QStringView(out).mid(done);
    return result;
}
