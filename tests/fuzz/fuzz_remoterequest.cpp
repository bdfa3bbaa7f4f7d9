// Request heads of the remote control: every head gets one well-formed HTTP
// answer, commands run only with the right token, the token never shows in an
// answer, and a carriage return that ends no line is a bad request.
#include "FuzzSupport.h"

#include "online/RemoteControlServer.h"

#include <QUrl>

#include <cmath>

using namespace quenlark::fuzz;

namespace {

// The one token the server is built with; the seeds embed its Latin-1 bytes, and every answer is
// checked never to contain them.
const QString kToken = QStringLiteral("4f1c2a9b8e7d6c5b4a39281706f5e4d3c2b1a09f8e7d6c5b4a3928170605f4e3");

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    const QByteArray token = kToken.toLatin1();
    QList<QByteArray> seeds;
    // Seeds cover the root, several API paths with the right token, a volume argument that is no
    // number, a wrong token and a missing token, each sent as a GET with CRLF line ends.
    for (const QByteArray &target :
         {QByteArray("/"), "/?token=" + token, "/api/status?token=" + token, "/api/play?token=" + token,
          "/api/seek/12.5?token=" + token, "/api/volume/70?token=" + token, "/api/volume/x?token=" + token,
          QByteArray("/api/toggle?token=wrong"), QByteArray("/api/next")}) {
        seeds << "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    }
    // A HEAD with bare LF line ends, and a GET whose token is cut after 32 characters by a lone
    // carriage return, which must be answered 400 without running a command.
    seeds << "HEAD /api/status?token=" + token + " HTTP/1.0\n\n";
    seeds << "GET /api/play?token=" + token.left(32) + '\r' + token.mid(32) + " HTTP/1.1\r\n\r\n";
    prepare(argc, argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The server, the counter and the flag are static, so they live across inputs and the handlers
    // are installed only on the first call.
    static RemoteControlServer server(kToken);
    static int commands = 0;
    static bool installed = false;
    if (!installed) {
        installed = true;
        // Counts every command the server runs, so a change in the count tells this input that a
        // command ran.
        server.setCommandHandler([](RemoteControlServer::Command, double argument) {
            check(std::isfinite(argument), "a command argument that is no number");
            ++commands;
            return true;
        });
        server.setStatusProvider([] { return RemoteControlServer::Status{}; });
    }

    // A head longer than MaxRequestBytes is cut to that size before it is answered.
    const QByteArray head = bytesOf(data, size).left(RemoteControlServer::MaxRequestBytes);
    const int before = commands;
    const QByteArray reply = server.answer(head);
    check(reply.startsWith("HTTP/1.1 ") && reply.contains("\r\n\r\n"), "a well-formed answer");
    check(!reply.contains(kToken.toLatin1()), "the token in an answer");
    bool bareCarriageReturn = false;
    // Every byte but the last is scanned: a carriage return followed by anything but LF is bare,
    // while one at the very end is not counted.
    for (qsizetype i = 0; i + 1 < head.size(); ++i)
        bareCarriageReturn = bareCarriageReturn || (head.at(i) == '\r' && head.at(i + 1) != '\n');
    if (bareCarriageReturn)
        check(reply.startsWith("HTTP/1.1 400 ") && commands == before, "a bare carriage return served");
    // A command may run only if the percent-decoded head holds the token, so an encoded token
    // still counts as given.
    if (commands != before)
        check(QUrl::fromPercentEncoding(head).contains(kToken), "a command without the token");
    return 0;
}
