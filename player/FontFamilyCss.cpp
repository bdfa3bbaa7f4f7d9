#include "player/FontFamilyCss.h"

#include "platform/PlatformDefaults.h"

QString FontFamilyCss::list(const QStringList &named)
{
    QStringList families = named;
    for (const QString &family : named) {
        for (const QString &standIn : PlatformDefaults::fontFamilies(family)) {
            if (!families.contains(standIn))
                families << standIn;
        }
    }
    QStringList quoted;
    quoted.reserve(families.size());
    for (const QString &family : families)
        quoted << QLatin1Char('\'') + family + QLatin1Char('\'');
    return quoted.join(QLatin1Char(','));
}
