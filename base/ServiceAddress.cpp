/*
 * Normalises the configured base address of an outside service and judges it: https to any host,
 * or plain http only to "localhost" or a loopback IP. The read overloads chain from a setting key
 * and store to the text, then to base and isAllowed.
 */
#include "base/ServiceAddress.h"

#include "base/SettingsStores.h"

#include <QHostAddress>
#include <QSettings>

namespace ServiceAddress {

bool isAllowed(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

QString base(const QString &configured)
{
    QString text = configured.trimmed();
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

Read read(const QString &configured)
{
    Read result;
    result.text = base(configured);
    result.allowed = isAllowed(QUrl(result.text));
    return result;
}

Read read(const SettingKey<QString> &key, const QSettings &store)
{
    return read(key.read(store));
}

Read read(const SettingKey<QString> &key)
{
    return read(key, SettingsStores::player());
}

} // namespace ServiceAddress
