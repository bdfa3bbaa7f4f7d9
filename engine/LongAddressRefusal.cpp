#include "engine/LongAddressRefusal.h"

#include "base/WebAddress.h"
#include "engine/MpvNames.h"

#include <QByteArray>
#include <QLocale>

#include <mpv/client.h>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace {

// Before libmpv's web-video hook and every handler of ours.
constexpr int kFirst = MpvHookServer::kWebVideoHookPriority - 30;
// No protocol of this name: libmpv gives the entry up without a request.
const char kRefused[] = "quenlark-refused://address-too-long";

// The protocols libavformat opens over the network.
bool isNetworkScheme(std::string_view scheme)
{
    static constexpr std::string_view kSchemes[] = {
        "http", "https", "ftp", "rtmp", "rtmps", "rtmpe", "rtmpt", "rtmpte", "rtmpts", "rtsp", "rtsps",
        "rtp",  "srt",   "mms", "mmsh", "mmst",  "tcp",   "udp",   "tls",    "dav",    "davs"};
    for (std::string_view known : kSchemes) {
        if (scheme.size() == known.size()
            && std::equal(scheme.begin(), scheme.end(), known.begin(),
                          [](char a, char b) { return (a | 0x20) == b; }))
            return true;
    }
    return false;
}

// Whether `head`, the start of an address, names such a protocol (after any
// "ytdl://"): "scheme://", the scheme being short.
bool isNetworkAddress(std::string_view head)
{
    const std::string_view ytdl = WebAddress::kYtdlPrefix.latin1();
    if (head.substr(0, ytdl.size()) == ytdl)
        head.remove_prefix(ytdl.size());
    const std::size_t colon = head.substr(0, 16).find("://");
    return colon != std::string_view::npos && isNetworkScheme(head.substr(0, colon));
}

} // namespace

LongAddressRefusal::LongAddressRefusal()
    : server_("long-address-refusal", "on_load", kFirst, &LongAddressRefusal::refuse)
{
}

bool LongAddressRefusal::start(mpv_handle *core)
{
    return server_.start(core);
}

void LongAddressRefusal::stop()
{
    server_.stop();
}

bool LongAddressRefusal::refuses(const char *utf8, std::size_t bytes)
{
    return bytes > kLongestAddressBytes && isNetworkAddress(std::string_view(utf8, std::min<std::size_t>(bytes, 64)));
}

bool LongAddressRefusal::refuses(const QString &address)
{
    // A UTF-16 unit takes at least one byte of UTF-8: only a short address
    // needs converting to be measured, and of a long one only the head to
    // be read.
    const QByteArray utf8 = std::size_t(address.size()) <= kLongestAddressBytes ? address.toUtf8()
                                                                                 : address.left(64).toUtf8();
    return (std::size_t(address.size()) > kLongestAddressBytes || std::size_t(utf8.size()) > kLongestAddressBytes)
           && isNetworkAddress(std::string_view(utf8.constData(), std::min<std::size_t>(utf8.size(), 64)));
}

QString LongAddressRefusal::reason()
{
    return QStringLiteral("주소가 %1바이트보다 길어 요청할 수 없음")
        .arg(QLocale(QLocale::Korean, QLocale::SouthKorea).toString(qulonglong(kLongestAddressBytes)));
}

void LongAddressRefusal::refuse(mpv_handle *client)
{
    char *address = mpv_get_property_string(client, MpvProperty::StreamOpenFilename);
    if (!address)
        return;
    const bool refused = refuses(address, std::strlen(address));
    mpv_free(address);
    if (refused)
        mpv_set_property_string(client, MpvProperty::StreamOpenFilename, kRefused);
}
