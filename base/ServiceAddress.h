#pragma once

#include "base/SettingKeys.h"

#include <QString>
#include <QUrl>

class QSettings;

// The rule for the address of an outside web service that the user (or a
// test) sets: https with a host, or plain http to this machine's own
// loopback ("localhost", 127.0.0.0/8, ::1), where tests serve the protocols.
// Each caller decides what it says when an address is refused.
namespace ServiceAddress {

// Whether a service may be reached at this address (also for the addresses
// a service's answers name).
bool isAllowed(const QUrl &url);

// A configured base address as it is used: trimmed, without trailing "/".
QString base(const QString &configured);

// One read of a base address: as it is used, and whether it is allowed.
struct Read
{
    QString text; // trimmed, without trailing "/"; may be empty
    bool allowed = false;
};
Read read(const QString &configured);
// The same for the value of a setting in `store`.
Read read(const SettingKey<QString> &key, const QSettings &store);
// The same in the player store.
Read read(const SettingKey<QString> &key);

} // namespace ServiceAddress
