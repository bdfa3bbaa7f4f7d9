#include "engine/Redaction.h"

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
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    if (!scheme.match(pathOrUrl).hasMatch())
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
