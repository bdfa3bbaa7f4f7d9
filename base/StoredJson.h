#pragma once

#include <QByteArray>

class QJsonDocument;

// JSON the player stores and reads back itself. Qt's reader drops a U+FEFF
// that begins a string (it takes it for a byte-order mark), so a value that
// begins with one would come back without it: every U+FEFF is written as the
// escape \ufeff, which the reader turns back into the character. Otherwise
// this is QJsonDocument's compact form, which it always reads as before.
namespace StoredJson {

QByteArray compact(const QJsonDocument &document);

} // namespace StoredJson
