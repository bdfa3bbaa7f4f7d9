#pragma once

#include "platform/SecretStore.h"
#include "support/Waits.h"

#include <QString>
#include <QTest>

namespace quenlark::test {

// Writes (or removes, for an empty value) a secret and waits until it is done.
inline bool putSecret(const QString &key, const QString &value)
{
    SecretStore store;
    bool done = false;
    bool ok = false;
    auto finished = [&](const SecretStore::Result &r) {
        done = true;
        ok = r.ok;
    };
    if (value.isEmpty())
        store.remove(key, &store, finished);
    else
        store.write(key, value, &store, finished);
    return QTest::qWaitFor([&] { return done; }, kEventPatienceMs) && ok;
}

// The stored secret (empty when none), read through a store of its own.
inline QString readSecret(const QString &key)
{
    SecretStore store;
    bool done = false;
    QString value;
    store.read(key, &store, [&](const SecretStore::Result &r) {
        done = true;
        value = r.value;
    });
    (void)QTest::qWaitFor([&] { return done; }, kEventPatienceMs);
    return value;
}

} // namespace quenlark::test
