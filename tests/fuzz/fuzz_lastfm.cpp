// Last.fm API replies (token, session, scrobble and error answers, as JSON):
// a reply is either accepted as an object without an error, or refused with
// a message for the user; the first byte says whether the transport failed.
#include "FuzzSupport.h"

#include "online/ScrobbleManager.h"

#include <QJsonValue>

using namespace quenlark::fuzz;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    const QList<QByteArray> seeds{
        R"(0{"token":"cf45fe5a3e3cebe168480a086d7fe481"})",
        R"(0{"session":{"name":"MyLastFMUsername","key":"d580d57f32848f5dcf574d1ce18d78b2","subscriber":0}})",
        R"(0{"error":14,"message":"Unauthorized Token - This token has not been authorized"})",
        R"(1{"error":"9","message":"Invalid session key - Please re-authenticate"})",
        R"(0{"scrobbles":{"scrobble":{"artist":{"corrected":"0","#text":"Artist"},"track":{"corrected":"0",)"
        R"("#text":"Title"},"ignoredMessage":{"code":"0","#text":""},"timestamp":"1287140447"},)"
        R"("@attr":{"accepted":1,"ignored":0}}})",
        R"(0{"nowplaying":{"track":{"corrected":"0","#text":"\ud55c\uae00"},"ignoredMessage":{"code":"1","#text":"Artist was ignored"}}})",
        "1<html>502 Bad Gateway</html>",
        R"(0{"error":4294967310,"message":""})"};
    prepare(argc, argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QString networkError = (data[0] & 1) ? QStringLiteral("연결할 수 없습니다") : QString();
    const QByteArray body = bytesOf(data + 1, size - 1);
    const ScrobbleManager::ApiResult result = ScrobbleManager::readApiReply(body, networkError);
    if (result.ok) {
        check(networkError.isEmpty(), "a failed transport read as a good reply");
        check(result.apiError == 0 && result.message.isEmpty(), "a good reply with an error");
        check(!result.body.contains(QLatin1String("error")), "an error answer read as a good reply");
    } else {
        check(!result.message.isEmpty(), "a refusal without a message");
    }
    // What the sign-in and the scrobble read of an answer.
    (void)result.body.value(QLatin1String("token")).toString();
    (void)result.body.value(QLatin1String("session")).toObject().value(QLatin1String("key")).toString();
    return 0;
}
