#pragma once

#include <QString>
#include <QStringView>

// libmpv's web-video hook reads "ytdl://<address>" as "ask yt-dlp about
// <address>": whatever the player knows of such an address (its secrets, its
// host) is about what follows the prefix. The hook matches the prefix as it
// is written, lower case.
namespace WebAddress {

inline constexpr QLatin1String kYtdlPrefix{"ytdl://"};
// libmpv's option that lets its web-video hook try an address.
inline constexpr char kHookOption[] = "ytdl";

inline bool hasYtdlPrefix(QStringView address)
{
    return address.startsWith(kYtdlPrefix);
}

// The address without a "ytdl://" in front.
inline QString withoutYtdlPrefix(const QString &address)
{
    return hasYtdlPrefix(address) ? address.mid(kYtdlPrefix.size()) : address;
}

// Whether `address` (after any "ytdl://") is an http or https address.
inline bool isHttp(QStringView address)
{
    if (hasYtdlPrefix(address))
        address = address.mid(kYtdlPrefix.size());
    return address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
           || address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

// Whether `address` is a web address: http, https, or one for yt-dlp.
inline bool isWebAddress(QStringView address)
{
    return hasYtdlPrefix(address) || isHttp(address);
}

} // namespace WebAddress
