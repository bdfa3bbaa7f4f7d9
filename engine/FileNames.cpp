/*
 * Name helpers: a test for a scheme at the text's start, and a path join that cleans its result.
 */
#include "engine/FileNames.h"

#include <QDir>
#include <QRegularExpression>

bool FileNames::hasScheme(const QString &text)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(text).hasMatch();
}

QString FileNames::absolute(const QString &name, const QString &folder)
{
    // An absolute name ignores folder; "a/../b.srt" under "/v" gives "/v/b.srt".
    if (name.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(name);
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}
