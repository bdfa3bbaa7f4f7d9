#include "base/StoredJson.h"

#include <QJsonDocument>

namespace StoredJson {

QByteArray compact(const QJsonDocument &document)
{
    // In UTF-8 these three bytes are U+FEFF and nothing else; outside strings
    // the compact form has only ASCII.
    return document.toJson(QJsonDocument::Compact).replace("\xEF\xBB\xBF", "\\ufeff");
}

} // namespace StoredJson
