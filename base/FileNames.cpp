#include "base/DisplayText.h"
#include "base/FileNames.h"
#include "base/Redaction.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

bool FileNames::hasScheme(const QString &text)
{
    // Read by hand, as far as the scheme goes: a regular expression checks
    // the whole text first, megabytes for a crafted name.
    const auto letter = [](QChar c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    };
    if (text.isEmpty() || !letter(text.front()))
        return false;
    qsizetype end = 1;
    while (end < text.size()) {
        const QChar c = text.at(end);
        if (!letter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'.' && c != u'-')
            break;
        ++end;
    }
    return QStringView(text).sliced(end).startsWith(u"://");
}

QString FileNames::absolute(const QString &name, const QString &folder)
{
    if (name.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(name);
    return QDir::cleanPath(folder + QLatin1Char('/') + name);
}

QString FileNames::suffixOf(const QString &path)
{
    constexpr qsizetype kLongestSuffix = 16;
    const QStringView tail = QStringView(path).right(kLongestSuffix + 1);
    const qsizetype dot = tail.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QStringView suffix = tail.mid(dot + 1);
    if (suffix.contains(QLatin1Char('/')))
        return {};
    return suffix.toString().toLower();
}

QString FileNames::shownName(const QString &pathOrUrl)
{
    if (!hasScheme(pathOrUrl))
        return DisplayText::bounded(QFileInfo(pathOrUrl).fileName());
    // A path parameter may carry a session ("v.mp4;jsessionid=..."). The
    // address may be megabytes long: only its last path segment is decoded,
    // and only as much of it as can be shown.
    const QString clean = withoutCredentials(pathOrUrl);
    const qsizetype authority = clean.indexOf(QLatin1String("://")) + 3;
    qsizetype pathEnd = clean.size();
    for (const QChar stop : {QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = clean.indexOf(stop, authority);
        if (at >= 0 && at < pathEnd)
            pathEnd = at;
    }
    const qsizetype pathStart = clean.indexOf(QLatin1Char('/'), authority);
    QString name;
    if (pathStart >= 0 && pathStart < pathEnd) {
        const qsizetype segment = clean.lastIndexOf(QLatin1Char('/'), pathEnd - 1) + 1;
        // A shown character takes at most twelve encoded ones ("%F0%9F%8E%AC").
        const qsizetype encoded = std::min(pathEnd - segment, 12 * DisplayText::kMaxShownChars);
        name = QUrl::fromPercentEncoding(QStringView(clean).mid(segment, encoded).toUtf8());
    }
    return DisplayText::bounded(name.isEmpty() ? redactAddress(pathOrUrl) : name);
}
