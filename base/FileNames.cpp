#include "base/DisplayText.h"
#include "base/FileNames.h"
#include "base/Redaction.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

bool FileNames::hasScheme(const QString &text)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(text).hasMatch();
}

QString FileNames::absolute(const QString &name, const QString &folder)
{
    if (name.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(name);
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

QString FileNames::shownName(const QString &pathOrUrl)
{
    if (!hasScheme(pathOrUrl))
        return DisplayText::bounded(QFileInfo(pathOrUrl).fileName());
    // A path parameter may carry a session ("v.mp4;jsessionid=...").
    const QString name = QUrl(withoutCredentials(pathOrUrl)).fileName(QUrl::FullyDecoded);
    return DisplayText::bounded(name.isEmpty() ? redactAddress(pathOrUrl) : name);
}
