// Address redaction in free text: the input is split into the text around an
// address and the address's own parts; whatever they hold, the password and
// the token never come out, and redacting again changes nothing.
#include "FuzzSupport.h"

#include "engine/Redaction.h"

#include <QRegularExpression>

using namespace quenlark::fuzz;

namespace {

const QString kSecret = QStringLiteral("S3cr3tVa1ue");

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Text before, host, path, text after.
    const QList<QByteArray> seeds{literal("Failed to open \0" "127.0.0.1:9\0" "/v.mp4\0" "."),
                                  literal("Running: yt-dlp -J -- \0" "h\0" "/a b\0" ""),
                                  literal("args=[url=\"\0" "nas\0" "/x.mkv\0" "\", flags=\"replace\"]"),
                                  literal("x=abc://z\0" "host:80\0" "/@me/a\0" " tail")};
    prepare(argc, argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> parts = bytesOf(data, size).split('\0');
    const QString before = QString::fromUtf8(parts.value(0));
    const QString host = QString::fromUtf8(parts.value(1));
    const QString path = QString::fromUtf8(parts.value(2));
    const QString after = QString::fromUtf8(parts.value(3));

    // Free text of any kind redacts stably.
    const QString any = QString::fromUtf8(bytesOf(data, size));
    const QString once = redactText(any);
    check(redactText(once) == once, "redacting twice changes the text");
    check(redactAddress(redactAddress(any)) == redactAddress(any), "redacting an address twice");

    // An address whose host and path hold no space, quote or end of authority.
    if (host.contains(QRegularExpression(QStringLiteral("[/?#@\\s\"'<>`]"))) || host.isEmpty()
        || path.contains(QRegularExpression(QStringLiteral("[?#@\\s\"'<>`]")))
        || (before + host + path + after).contains(kSecret.left(4)))
        return 0;
    const QString address = QStringLiteral("http://user:%1@%2%3?access_token=%1&t=1").arg(kSecret, host, path);
    const QString line = before + QLatin1Char(' ') + address + QLatin1Char(' ') + after;
    const QString shown = redactText(line);
    check(!shown.contains(kSecret), "a secret survives in a line");
    check(!redactAddress(address).contains(kSecret), "a secret survives in an address");
    check(!withoutCredentials(address).contains(kSecret), "a secret survives in a kept address");
    return 0;
}
