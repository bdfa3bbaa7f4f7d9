#pragma once

#include <QString>
#include <QStringList>

// Removes what must never reach a log, a title or a status page from a path or
// address: user names and passwords in the authority, and the values of
// token-like query and fragment items ("access_token", "key", "signature" ...).
// Local paths and addresses without secrets come back unchanged.
QString redactAddress(const QString &pathOrUrl);

// Each entry through redactAddress, joined with `separator`: for log lines
// that list the files of a queue.
QString redactAddressList(const QStringList &pathsOrUrls, const QString &separator);

// A line of free text (libmpv's and its helpers' log lines, which quote the
// addresses they open, command lines included) with the secrets of every
// address in it removed: the user information after each "://", and the
// values of token-like "?name=value", "&name=value" or "#name=value" items,
// also where an address is cut short by a space.
QString redactText(const QString &text);
