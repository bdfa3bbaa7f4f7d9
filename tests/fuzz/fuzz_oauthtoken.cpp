// OAuth 2.0 token replies (the code exchange and the renewal, Microsoft's and
// Google's token services): the tokens and the error code read as given, and
// an access token reaches the engine's request only as a header libmpv can
// carry unchanged.
#include "FuzzSupport.h"

#include "base/HttpHeaders.h"
#include "sources/CloudDriveManager.h"

#include <QJsonDocument>
#include <QJsonObject>

using namespace quenlark::fuzz;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The seeds hold three successful replies, two error replies, a token containing a comma and
    // CR LF beside a null refresh token, a top-level array and an empty body.
    const QList<QByteArray> seeds{
        R"({"access_token":"2YotnFZFEjr1zCsicMWpAA","token_type":"Bearer","expires_in":3600,)"
        R"("refresh_token":"tGzv3JOkF0XG5Qx2TlKWIA","example_parameter":"example_value"})",
        R"({"token_type":"Bearer","scope":"Files.Read offline_access","expires_in":3599,"ext_expires_in":3599,)"
        R"("access_token":"EwBwA8l6BAAU.abc-_~+/=","refresh_token":"M.R3_BAY.-CTt!IM*"})",
        R"({"access_token":"ya29.a0AfH6SMB","expires_in":3599,"scope":"https://www.googleapis.com/auth/drive.readonly",)"
        R"("token_type":"Bearer"})",
        R"({"error":"invalid_grant","error_description":"AADSTS70000: The provided grant is invalid.",)"
        R"("error_codes":[70000],"timestamp":"2026-01-01 00:00:00Z"})",
        R"({"error":"invalid_client","error_description":"Unauthorized"})",
        R"({"access_token":"a,b\r\nX-Injected: 1","refresh_token":null})",
        "[\"access_token\"]",
        ""};
    prepare(argc, argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body = bytesOf(data, size);
    const CloudDriveManager::TokenReply reply = CloudDriveManager::readTokenReply(body);
    // For an empty body, text that is not JSON, or an array, object() is empty, so every expected
    // string below is empty and the reply must give empty fields too. A null refresh_token also
    // reads as empty through toString.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    // As given means no trimming or cleaning: the seed token "a,b\r\nX-Injected: 1" must come back
    // with its comma and line break.
    check(reply.access == object.value(QLatin1String("access_token")).toString(), "an access token not as given");
    check(reply.refresh == object.value(QLatin1String("refresh_token")).toString(), "a refresh token not as given");
    check(reply.error == object.value(QLatin1String("error")).toString(), "an error code not as given");
    if (!reply.access.isEmpty()) {
        const HttpHeader header = HttpHeaderFields::bearerAuthorization(reply.access);
        bool ok = true;
        // loadOption reports through ok whether it took the header. The checks tie that flag to
        // isAcceptable and to whether an option string came back.
        const QString option = HttpHeaderFields::loadOption({header}, &ok);
        check(ok == HttpHeaderFields::isAcceptable(header), "a header taken that libmpv cannot carry");
        // Exactly one holds: an accepted header yields a non-empty option, and a refused one
        // yields an empty option.
        check(ok != option.isEmpty(), "an option for a refused header, or none for a good one");
        // Even an accepted token may not put a raw CR or LF into the option. A token like the
        // seed's passes only when none reaches it.
        check(!option.contains(QLatin1Char('\n')) && !option.contains(QLatin1Char('\r')), "a line break in the option");
    }
    return 0;
}
