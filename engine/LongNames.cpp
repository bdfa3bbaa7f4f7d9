#include "engine/LongNames.h"

#include "engine/MpvNames.h"

#include <cstring>
#include <string_view>

bool LongNames::holdsNames(const char *property)
{
    namespace P = MpvProperty;
    const std::string_view name = property;
    return name == P::Path || name == P::Filename || name == P::MediaTitle || name == P::Playlist
           || name.starts_with("playlist/") || name.starts_with("metadata");
}

std::shared_ptr<LongNames::Encoded> LongNames::expect(const QString &name)
{
    auto encoded = std::make_shared<Encoded>();
    names_.append({name, encoded});
    return encoded;
}

QString LongNames::text(const char *utf8) const
{
    if (!utf8)
        return {};
    // Only as far as needed to tell a long name: its whole length is looked
    // at only for one.
    const qsizetype head = qsizetype(strnlen(utf8, size_t(kLongBytes) + 1));
    if (head <= kLongBytes)
        return QString::fromUtf8(utf8, head);
    const qsizetype size = qsizetype(std::strlen(utf8));
    for (const Name &known : names_) {
        if (!known.encoded->ready.load(std::memory_order_acquire))
            continue;
        const QByteArray &bytes = known.encoded->utf8;
        if (bytes.size() == size && std::memcmp(bytes.constData(), utf8, size_t(size)) == 0)
            return known.name;
    }
    qsizetype cut = kLongBytes;
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
        --cut; // back to the first byte of the character the cut falls in
    return QString::fromUtf8(utf8, cut) + QChar(0x2026);
}
