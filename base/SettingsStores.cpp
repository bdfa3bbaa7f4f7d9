#include "base/SettingsStores.h"

#include "base/PrivateFiles.h"

#include <QHash>
#include <QMutex>
#include <QtDebug>

namespace SettingsStores {

void makePrivate(const QString &organization, const QString &application)
{
    // Where QSettings keeps a store is fixed once the process has asked (it
    // caches the folder too), so it is found out once per store.
    // A failure is said once per store, not at every opening.
    struct Store
    {
        QString path;
        bool warned = false;
    };
    static QMutex mutex;
    static QHash<QString, Store> stores;
    const QMutexLocker lock(&mutex);
    const QString name = organization + QLatin1Char('/') + application;
    auto found = stores.find(name);
    if (found == stores.end())
        found = stores.insert(name, {QSettings(organization, application).fileName()});
    if (!PrivateFiles::ensureFile(found->path) && !found->warned) {
        found->warned = true;
        qWarning().noquote() << "[Settings] 설정 파일을 사용자 전용으로 만들 수 없음:" << found->path;
    }
}

} // namespace SettingsStores
