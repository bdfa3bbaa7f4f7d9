#pragma once

#include <QString>

// Removes what must never reach a log, a title or a status page from a path or
// address: user names and passwords in the authority, and the values of
// token-like query and fragment items ("access_token", "key", "signature" ...).
// Local paths and addresses without secrets come back unchanged.
QString redactAddress(const QString &pathOrUrl);
