/*
 * Tests InstanceCoordinator's wire format, its local-socket server, and the startup decision that
 * replaces a dead coordinator. The pure helpers (encodeMessage, frame, takeFrame, decodeMessage)
 * are checked against golden bytes, round trips and malformed payloads. The in-process server
 * tests connect raw QLocalSockets to serverPath() through exchange(), which writes bytes and runs
 * the event loop until the server closes the connection. They check the "OK" reply, closes without
 * a reply, frame time-outs and the MaxConnections limit. Tests that need another process use
 * InstanceChild, whose output lines report what the child did. Each test scopes its coordinators,
 * because a later startCoordinator succeeds only after the earlier holder is gone.
 */
#include "app/InstanceCoordinator.h"
#include "app/InstanceStartup.h"
#include "platform/NamedMarker.h"
#include "platform/RuntimeDir.h"
#include "support/InstanceChild.h"
#include "support/Waits.h"

#include <QDataStream>
#include <QFile>
#include <QLocalSocket>
#include <QSignalSpy>

#include <algorithm>
#include <memory>
#include <vector>
#include <sys/stat.h>

using quenlark::test::InstanceChild;
using Message = InstanceCoordinator::Message;

namespace {

// QDataStream writes big-endian by default, so be32(41) gives 00 00 00 29. Tests use it to forge
// length prefixes that frame() would never produce.
QByteArray be32(qint32 v)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s << v;
    return b;
}

// Payload fields written one by one, so a test can break any of them.
QByteArray payloadOf(quint32 magic, qint16 version, qint8 type, const QByteArray &list)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    // The fields go in as a 4-byte magic, a 2-byte version and a 1-byte type, a 7-byte header, so
    // left(5) stops inside the version.
    s.setVersion(QDataStream::Qt_6_0);
    s << magic << version << type;
    b.append(list);
    return b;
}

// A QStringList is streamed as a 4-byte count followed by each string as a 4-byte byte length and
// its UTF-16 data. This matches the layout of the golden bytes.
QByteArray listOf(const QStringList &files)
{
    QByteArray b;
    QDataStream s(&b, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_6_0);
    s << files;
    return b;
}

} // namespace

class TestInstanceCoordinator : public QObject
{
    Q_OBJECT

    struct Exchange
    {
        QByteArray reply;
        // True only if the socket reached UnconnectedState before the 20-second deadline, so a
        // server that never closes fails the test instead of hanging it.
        bool closedByServer = false;
    };

    // Sends raw bytes to the in-process coordinator and waits until it closes.
    static Exchange exchange(const QByteArray &bytes, bool oneByteAtATime, int *callsBeforeLastByte = nullptr,
                             const int *calls = nullptr)
    {
        Exchange result;
        QLocalSocket client;
        // The server lives in this same process, so it accepts and reads only while this function
        // runs the event loop.
        client.connectToServer(InstanceCoordinator::serverPath());
        // On a failed connect, the result has an empty reply and closedByServer false, so tests
        // that check closedByServer fail.
        if (!client.waitForConnected(5000))
            return result;
        if (oneByteAtATime) {
            for (qsizetype i = 0; i < bytes.size(); ++i) {
                client.write(bytes.mid(i, 1));
                client.flush();
                // Several passes per byte give the server time to read each byte on its own, so
                // the frame really arrives in one-byte pieces.
                for (int spin = 0; spin < 3; ++spin)
                    QCoreApplication::processEvents();
                // When i + 2 == size, the second-to-last byte has just been written and processed.
                // The handler count taken here must still be 0, proving nothing was dispatched
                // before the frame was complete.
                if (i + 2 == bytes.size() && callsBeforeLastByte && calls)
                    *callsBeforeLastByte = *calls;
            }
        } else {
            client.write(bytes);
            client.flush();
        }
        QDeadlineTimer deadline(20000);
        while (client.state() != QLocalSocket::UnconnectedState && !deadline.hasExpired()) {
            // Reading on every pass collects the reply as it arrives. The read after the loop
            // catches bytes that came in together with the close.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            result.reply.append(client.readAll());
        }
        result.reply.append(client.readAll());
        result.closedByServer = client.state() == QLocalSocket::UnconnectedState;
        return result;
    }

private Q_SLOTS:
    void goldenBytesWithKoreanText()
    {
        const Message message{Message::OpenFiles, {QStringLiteral("/음악/노래 1.flac")}};
        // 41 = 4 (magic) + 2 (version) + 1 (type) + 4 (count) + 4 (string length) + 26 (13 UTF-16
        // units).
        const QByteArray expected = QByteArray::fromHex(
            "00000029"                 // payload length 41
            "514c4950"                 // "QLIP"
            "0002"                     // version 2
            "01"                       // open files
            "00000001"                 // one file
            "0000001a"                 // 26 bytes of UTF-16
            "002fc74cc545002fb178b798" // "/음악/노래"
            "00200031002e0066006c00610063"); // " 1.flac"
        QCOMPARE(InstanceCoordinator::frame(InstanceCoordinator::encodeMessage(message)).toHex(),
                 expected.toHex());

        // The starting value differs from the expected result, so a passing test proves
        // decodeMessage overwrote both fields.
        Message decoded{Message::NewWindow, {}};
        // mid(4) removes the length prefix, because decodeMessage takes the payload alone.
        QVERIFY(InstanceCoordinator::decodeMessage(expected.mid(4), decoded));
        QCOMPARE(int(decoded.type), int(Message::OpenFiles));
        QCOMPARE(decoded.files, message.files);
    }

    void roundTrips_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("new window, no files") << int(Message::NewWindow) << QStringList{};
        QTest::newRow("open, no files") << int(Message::OpenFiles) << QStringList{};
        // The final QString() is null, not empty. The loop below checks that null-ness survives
        // the round trip.
        QTest::newRow("open, several")
            << int(Message::OpenFiles)
            << QStringList{QStringLiteral("/a b/c.mkv"), QStringLiteral("https://example.com/x?y=1"),
                           QStringLiteral("/영상/😀.mp4"), QString()};
    }

    void roundTrips()
    {
        QFETCH(int, type);
        QFETCH(QStringList, files);
        const Message message{qint8(type), files};
        Message decoded;
        QVERIFY(InstanceCoordinator::decodeMessage(InstanceCoordinator::encodeMessage(message), decoded));
        QCOMPARE(int(decoded.type), type);
        QCOMPARE(decoded.files, files);
        for (qsizetype i = 0; i < files.size(); ++i)
            QCOMPARE(decoded.files.at(i).isNull(), files.at(i).isNull());
    }

    void defaultMessage()
    {
        const Message message;
        // 1 is the type byte the golden frame gives an open-files message, so a default Message
        // opens files.
        QCOMPARE(int(message.type), 1);
        QVERIFY(message.files.isEmpty());
    }

    void rejectsMalformedPayloads_data()
    {
        QTest::addColumn<QByteArray>("payload");
        const QByteArray oneFile = listOf({QStringLiteral("/x.mkv")});
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("header cut") << payloadOf(0x514C4950, 2, 1, {}).left(5);
        QTest::newRow("wrong magic") << payloadOf(0x514C4951, 2, 1, oneFile);
        QTest::newRow("version 1") << payloadOf(0x514C4950, 1, 1, oneFile);
        QTest::newRow("version 3") << payloadOf(0x514C4950, 3, 1, oneFile);
        QTest::newRow("type 0") << payloadOf(0x514C4950, 2, 0, oneFile);
        QTest::newRow("type 3") << payloadOf(0x514C4950, 2, 3, oneFile);
        QTest::newRow("type -1") << payloadOf(0x514C4950, 2, -1, oneFile);
        // Even a message with no files carries a list (a count of 0), so a payload with no list at
        // all is rejected.
        QTest::newRow("no list") << payloadOf(0x514C4950, 2, 1, {});
        QByteArray truncated = listOf({QStringLiteral("/a.mkv"), QStringLiteral("/b.mkv")});
        // Cutting 3 bytes ends the payload inside the last string's UTF-16 data.
        truncated.chop(3);
        QTest::newRow("list cut short") << payloadOf(0x514C4950, 2, 1, truncated);
        QByteArray countTooHigh = oneFile;
        // Byte 3 is the low byte of the big-endian count, so the list claims 2 strings but holds
        // 1.
        countTooHigh[3] = 2;
        QTest::newRow("count above elements") << payloadOf(0x514C4950, 2, 1, countTooHigh);
        // A forged count must not make the reader reserve room for 2^32 strings.
        QTest::newRow("huge count") << payloadOf(0x514C4950, 2, 1, QByteArray::fromHex("ffffffff00000000"));
        QTest::newRow("huge string length")
            << payloadOf(0x514C4950, 2, 1, QByteArray::fromHex("000000017ffffffe0041"));
        // A byte length that is not a multiple of two cannot hold whole UTF-16 units.
        QTest::newRow("odd string length")
            << payloadOf(0x514C4950, 2, 1, QByteArray::fromHex("00000001000000030041"));
    }

    void rejectsMalformedPayloads()
    {
        QFETCH(QByteArray, payload);
        // After a failed decode, out must be left exactly as it was, so decodeMessage may only
        // write on success.
        Message out{Message::NewWindow, {QStringLiteral("untouched")}};
        QVERIFY(!InstanceCoordinator::decodeMessage(payload, out));
        QCOMPARE(int(out.type), int(Message::NewWindow));
        QCOMPARE(out.files, QStringList{QStringLiteral("untouched")});
    }

    void trailingBytesAreIgnored()
    {
        Message out;
        const QByteArray payload =
            InstanceCoordinator::encodeMessage({Message::NewWindow, {}}) + QByteArray("junk");
        QVERIFY(InstanceCoordinator::decodeMessage(payload, out));
        QCOMPARE(int(out.type), int(Message::NewWindow));
    }

    void framesAreTakenByteByByte()
    {
        const QByteArray payload =
            InstanceCoordinator::encodeMessage({Message::OpenFiles, {QStringLiteral("/영화.mkv")}});
        const QByteArray frame = InstanceCoordinator::frame(payload);
        QByteArray buffer;
        QByteArray taken;
        for (qsizetype i = 0; i < frame.size(); ++i) {
            buffer.append(frame.at(i));
            const auto status = InstanceCoordinator::takeFrame(buffer, taken);
            if (i + 1 < frame.size()) {
                QCOMPARE(status, InstanceCoordinator::FrameStatus::NeedMore);
                QVERIFY(taken.isEmpty());
            } else {
                QCOMPARE(status, InstanceCoordinator::FrameStatus::Complete);
            }
        }
        QCOMPARE(taken, payload);
    }

    void frameLengthLimits_data()
    {
        QTest::addColumn<qint32>("length");
        QTest::addColumn<bool>("acceptable");
        // takeFrame judges the 4-byte prefix alone. An accepted length (1 up to 1 MiB inclusive)
        // yields NeedMore, because no payload follows yet.
        QTest::newRow("0") << 0 << false;
        QTest::newRow("-1") << -1 << false;
        QTest::newRow("min int") << std::numeric_limits<qint32>::min() << false;
        QTest::newRow("1 MiB + 1") << 0x100001 << false;
        QTest::newRow("1") << 1 << true;
        QTest::newRow("1 MiB") << 0x100000 << true;
    }

    void frameLengthLimits()
    {
        QFETCH(qint32, length);
        QFETCH(bool, acceptable);
        QByteArray taken;
        const auto status = InstanceCoordinator::takeFrame(be32(length), taken);
        QCOMPARE(status, acceptable ? InstanceCoordinator::FrameStatus::NeedMore
                                    : InstanceCoordinator::FrameStatus::Invalid);
    }

    void coordinatorSocketIsUserOnly()
    {
        InstanceCoordinator coordinator;
        QVERIFY(coordinator.startCoordinator());
        // Calling startCoordinator again while already listening returns true and does not fail.
        QVERIFY(coordinator.startCoordinator()); // already listening
        const QString path = InstanceCoordinator::serverPath();
        QCOMPARE(QFileInfo(path).absolutePath(), RuntimeDir::path());
        QVERIFY(path.startsWith(qEnvironmentVariable("XDG_RUNTIME_DIR") + QLatin1Char('/')));
        struct stat st {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QVERIFY(S_ISSOCK(st.st_mode));
        // The socket must have no group or other permission bits, and the runtime directory must
        // be exactly 0700.
        QCOMPARE(int(st.st_mode & 0077), 0);
        QCOMPARE(::stat(QFile::encodeName(RuntimeDir::path()).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0700);
    }

    void malformedFramesGetNoReply_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good =
            InstanceCoordinator::encodeMessage({Message::OpenFiles, {QStringLiteral("/a.mkv")}});
        QTest::newRow("length 0") << be32(0) + good;
        QTest::newRow("negative length") << be32(-5) + good;
        QTest::newRow("over 1 MiB") << be32(0x100001) + good;
        // The prefix always matches the payload size, so each of these frames completes and fails
        // only when decoded.
        auto framed = [](const QByteArray &payload) { return be32(qint32(payload.size())) + payload; };
        const QByteArray list = listOf({QStringLiteral("/a.mkv")});
        QTest::newRow("wrong magic") << framed(payloadOf(0x12345678, 2, 1, list));
        QTest::newRow("version 1") << framed(payloadOf(0x514C4950, 1, 1, list));
        QTest::newRow("type 3") << framed(payloadOf(0x514C4950, 2, 3, list));
        QByteArray truncated = listOf({QStringLiteral("/a.mkv"), QStringLiteral("/b.mkv")});
        truncated.chop(4);
        QTest::newRow("truncated list") << framed(payloadOf(0x514C4950, 2, 1, truncated));
        QTest::newRow("huge count") << framed(payloadOf(0x514C4950, 2, 1, QByteArray::fromHex("ffffffff")));
    }

    void malformedFramesGetNoReply()
    {
        QFETCH(QByteArray, bytes);
        InstanceCoordinator coordinator;
        int calls = 0;
        coordinator.setMessageHandler([&calls](const Message &) { ++calls; });
        QVERIFY(coordinator.startCoordinator());

        const Exchange result = exchange(bytes, false);
        // A malformed frame gets a close with no "OK", and the handler is never called.
        QVERIFY(result.closedByServer);
        QCOMPARE(result.reply, QByteArray());
        QCOMPARE(calls, 0);
    }

    void validFrameOneByteAtATime()
    {
        InstanceCoordinator coordinator;
        QVERIFY(coordinator.startCoordinator());

        const QStringList files{QStringLiteral("/영상/첫 번째.mkv"), QStringLiteral("https://example.com/live")};
        const QByteArray bytes = InstanceCoordinator::frame(
            InstanceCoordinator::encodeMessage({Message::OpenFiles, files}));
        QList<Message> received;
        int calls = 0;
        int callsBeforeLastByte = -1;
        coordinator.setMessageHandler([&](const Message &m) {
            ++calls;
            received.append(m);
        });
        const Exchange result = exchange(bytes, true, &callsBeforeLastByte, &calls);
        // The handler had not run before the last byte arrived: the frame is dispatched only once
        // it is complete.
        QCOMPARE(callsBeforeLastByte, 0);
        QVERIFY(result.closedByServer);
        // "OK" comes only after the handler has taken the message.
        QCOMPARE(result.reply, QByteArray("OK"));
        QCOMPARE(calls, 1);
        QCOMPARE(received.size(), 1);
        QCOMPARE(int(received.first().type), int(Message::OpenFiles));
        QCOMPARE(received.first().files, files);
    }

    // A sender that stopped waiting (its time-out passed while this
    // coordinator was busy) sends the request again; the copy it left
    // behind is not served, so its files are not opened twice.
    void requestWhoseSenderLeftIsNotServed()
    {
        InstanceCoordinator coordinator;
        QList<Message> received;
        coordinator.setMessageHandler([&received](const Message &message) { received << message; });
        QVERIFY(coordinator.startCoordinator());

        const QByteArray request = InstanceCoordinator::frame(
            InstanceCoordinator::encodeMessage({Message::OpenFiles, {QStringLiteral("/영상/한 번.mkv")}}));
        {
            // Whole, then gone before this coordinator's loop ran.
            QLocalSocket leaving;
            leaving.connectToServer(InstanceCoordinator::serverPath());
            QVERIFY(leaving.waitForConnected(5000));
            QCOMPARE(leaving.write(request), request.size());
            QVERIFY(leaving.waitForBytesWritten(5000) || leaving.bytesToWrite() == 0);
            // The whole request is written, then the socket disconnects before this thread's event
            // loop lets the coordinator read it. The coordinator must notice the peer is gone and
            // drop the request.
            leaving.disconnectFromServer();
        }
        const Exchange again = exchange(request, false);
        QCOMPARE(again.reply, QByteArray("OK"));
        // Both connections, the abandoned one and the repeat, must be closed before received is
        // counted. Exactly one delivery proves the copy was skipped.
        QTRY_COMPARE_WITH_TIMEOUT(coordinator.openConnections(), 0, quenlark::test::kEventPatienceMs);
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().files, QStringList{QStringLiteral("/영상/한 번.mkv")});
    }

    void validFrameWithoutHandlerGetsNoReply()
    {
        InstanceCoordinator coordinator;
        QVERIFY(coordinator.startCoordinator());
        const Exchange result = exchange(
            InstanceCoordinator::frame(InstanceCoordinator::encodeMessage({Message::NewWindow, {}})), false);
        QVERIFY(result.closedByServer);
        // Without a handler, even a valid frame is closed without "OK", because "OK" means the
        // message was handled.
        QCOMPARE(result.reply, QByteArray());
    }

    void oversizedMessageIsNotSent()
    {
        InstanceCoordinator server;
        int calls = 0;
        server.setMessageHandler([&calls](const Message &) { ++calls; });
        QVERIFY(server.startCoordinator());

        InstanceCoordinator client;
        // 600 × 1024 characters take 1,228,800 bytes of UTF-16, which is above the 1,048,576 bytes
        // of 1 MiB.
        const Message big{Message::OpenFiles, {QString(600 * 1024, QLatin1Char('x'))}};
        QVERIFY(InstanceCoordinator::encodeMessage(big).size() > InstanceCoordinator::MaxPayloadSize);
        QVERIFY(!client.sendToRunningInstance(big, 2000));
        // The event loop runs for a while so that any delivery that slipped through would reach
        // the handler before calls is checked.
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCOMPARE(calls, 0);
    }

    void sendFailsWithoutCoordinator()
    {
        InstanceCoordinator client;
        QVERIFY(!client.sendToRunningInstance({Message::OpenFiles, {}}, 2000));
    }

    void sendReachesCoordinatorInAnotherProcess()
    {
        // The "serve" child prints "ready" once it is listening, then one line per raise and per
        // message it handles.
        InstanceChild child(QStringLiteral("serve"));
        QVERIFY(child.start());
        QCOMPARE(child.readLine(), QByteArray("ready"));

        InstanceCoordinator client;
        QVERIFY(client.sendToRunningInstance({Message::OpenFiles, {QStringLiteral("/음악/노래.flac")}}, 10000));
        QCOMPARE(child.readLine(), QByteArray("raise"));
        QCOMPARE(child.readLine(), QByteArray("open [\"/음악/노래.flac\"]"));

        // Largest payload that may still be sent.
        const QByteArray empty = InstanceCoordinator::encodeMessage({Message::OpenFiles, {QString()}});
        // Each payload is 7 header bytes + 4 for the count + 4 + 2n per string, always odd. An
        // empty name gives 15 bytes, so room = (1,048,576 − 15) / 2 = 524,280, and the payload
        // comes to 15 + 1,048,560 = 1,048,575 bytes.
        const qsizetype room = (InstanceCoordinator::MaxPayloadSize - empty.size()) / 2;
        const QString longName = QString(room, QLatin1Char('a'));
        // (Payloads are always of odd size, so 1 MiB - 1 is the largest.)
        QCOMPARE(InstanceCoordinator::encodeMessage({Message::OpenFiles, {longName}}).size(),
                 qsizetype(InstanceCoordinator::MaxPayloadSize - 1));
        QVERIFY(client.sendToRunningInstance({Message::OpenFiles, {longName}}, 10000));
        QCOMPARE(child.readLine(), QByteArray("raise"));
        // The child prints the length of its list text, which adds 4 characters of [""] to the
        // name.
        QCOMPARE(child.readLine(), "open-long " + QByteArray::number(room + 4)); // [""] around it
    }

    void twoProcessesRaceForCoordinator()
    {
        std::vector<std::unique_ptr<InstanceChild>> children;
        for (int i = 0; i < 4; ++i) {
            children.push_back(std::make_unique<InstanceChild>(QStringLiteral("race")));
            QVERIFY(children.back()->start());
        }
        // The "go" line releases all four children at roughly the same moment, so they really
        // compete for the socket.
        for (auto &child : children)
            child->write("go\n");
        int winners = 0;
        for (auto &child : children) {
            const QByteArray line = child->readLine();
            QVERIFY2(line == "coordinator=1" || line == "coordinator=0", line.constData());
            winners += line == "coordinator=1";
        }
        // Exactly one child may report becoming coordinator; the others must have lost cleanly.
        QCOMPARE(winners, 1);

        InstanceCoordinator late;
        // While any child still holds the coordinator role, a fourth contender in this process
        // must fail.
        QVERIFY(!late.startCoordinator());
        for (auto &child : children) {
            child->closeInput();
            QVERIFY(child->waitForExit());
        }
        // Once every child has exited, the role is free again.
        QVERIFY(late.startCoordinator());
    }

    void killedCoordinatorIsReplaced()
    {
        InstanceChild holder(QStringLiteral("hold"));
        QVERIFY(holder.start());
        QCOMPARE(holder.readLine(), QByteArray("ready"));

        {
            InstanceCoordinator second;
            QVERIFY(second.isMultiSessionActive());
            // While the holder is alive, a second object reports an active multi-session and
            // cannot take the socket.
            QVERIFY(!second.startCoordinator());
            QVERIFY(!second.isListening());
        }

        // The child is killed without a chance to clean up, so whatever it held is left behind.
        holder.killHard();
        // A killed process leaves its socket file behind.
        QVERIFY(QFile::exists(InstanceCoordinator::serverPath()));

        InstanceCoordinator next;
        const InstanceStartup::Decision decision =
            InstanceStartup::decide(next, false, {}, InstanceStartup::Timing{3, 2000, 0, {}});
        QCOMPARE(decision.role, InstanceStartup::Role::Coordinator);
        // The dead holder no longer counts as a session, so the new coordinator does not report a
        // multi-session.
        QVERIFY(!decision.multiSession);
        QVERIFY(next.isListening());
        QVERIFY(!next.isMultiSessionActive());

        // The new coordinator really serves the socket.
        int calls = 0;
        next.setMessageHandler([&calls](const Message &) { ++calls; });
        const Exchange result = exchange(
            InstanceCoordinator::frame(InstanceCoordinator::encodeMessage({Message::OpenFiles, {}})), false);
        QCOMPARE(result.reply, QByteArray("OK"));
        QCOMPARE(calls, 1);
    }

    void multiSessionMarker()
    {
        InstanceCoordinator a;
        InstanceCoordinator b;
        QVERIFY(!a.isMultiSessionActive());
        QVERIFY(a.joinMultiSession());
        // Joining twice still succeeds, and every coordinator object in this process, even a new
        // one, sees the marker.
        QVERIFY(a.joinMultiSession());
        QVERIFY(a.isMultiSessionActive());
        QVERIFY(b.isMultiSessionActive());
        QVERIFY(b.joinMultiSession());
        {
            InstanceCoordinator c;
            QVERIFY(c.isMultiSessionActive());
        }
    }

    void destructionReleasesEverything()
    {
        {
            InstanceCoordinator coordinator;
            QVERIFY(coordinator.startCoordinator());
            QVERIFY(coordinator.joinMultiSession());
        }
        NamedMarker coordinatorProbe(InstanceCoordinator::coordinatorMarkerKey());
        // With the coordinator destroyed, its marker can no longer be attached to, and both the
        // role and the multi-session are free.
        QVERIFY(!coordinatorProbe.attach());
        InstanceCoordinator after;
        QVERIFY(!after.isMultiSessionActive());
        QVERIFY(after.startCoordinator());
    }

    // Peers that never finish their frame: each is cut off after the frame
    // timeout, no more than MaxConnections are held at once, and a real
    // hand-off queued behind them is still served.
    void stalledPeersAreCutOff_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("connects and says nothing") << QByteArray();
        // This frame announces a full 1 MiB payload that never follows.
        QTest::newRow("length prefix only") << be32(InstanceCoordinator::MaxPayloadSize);
        QTest::newRow("all but one byte of a 1 MiB frame")
            << be32(InstanceCoordinator::MaxPayloadSize) + QByteArray(InstanceCoordinator::MaxPayloadSize - 1, 'x');
    }

    void stalledPeersAreCutOff()
    {
        QFETCH(QByteArray, bytes);
        InstanceCoordinator coordinator;
        // A 200 ms time-out makes the stalled peers get cut off quickly.
        coordinator.setFrameTimeout(200);
        QList<Message> received;
        coordinator.setMessageHandler([&received](const Message &m) { received.append(m); });
        QVERIFY(coordinator.startCoordinator());

        std::vector<std::unique_ptr<QLocalSocket>> peers;
        // Four more peers than the limit, so some of them wait unaccepted until earlier ones are
        // cut off.
        for (int i = 0; i < InstanceCoordinator::MaxConnections + 4; ++i) {
            auto peer = std::make_unique<QLocalSocket>();
            peer->connectToServer(InstanceCoordinator::serverPath());
            QVERIFY(peer->waitForConnected(5000));
            peer->write(bytes);
            peers.push_back(std::move(peer));
        }
        const auto allCutOff = [&] {
            return std::all_of(peers.begin(), peers.end(), [](const std::unique_ptr<QLocalSocket> &peer) {
                return peer->state() == QLocalSocket::UnconnectedState;
            });
        };

        // A real hand-off, queued behind all of them.
        const QStringList files{QStringLiteral("/영상/대기 중.mkv")};
        // The hand-off connects after every stalled peer, so it is served only once time-outs free
        // enough slots.
        const Exchange handOff = exchange(
            InstanceCoordinator::frame(InstanceCoordinator::encodeMessage({Message::OpenFiles, files})), false);
        QCOMPARE(handOff.reply, QByteArray("OK"));
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.first().files, files);

        QTRY_VERIFY_WITH_TIMEOUT(allCutOff(), quenlark::test::kEventPatienceMs);
        for (const auto &peer : peers)
            QCOMPARE(peer->readAll(), QByteArray()); // no "OK" for an unfinished frame
        QTRY_COMPARE_WITH_TIMEOUT(coordinator.openConnections(), 0, quenlark::test::kEventPatienceMs);
        QCOMPARE(received.size(), 1);
    }

    void connectionsBeyondTheLimitWaitTheirTurn()
    {
        // The default time-out is long enough that the stalled peers hold their slots for the
        // whole test.
        InstanceCoordinator coordinator; // the default frame timeout: nobody is cut off here
        QList<Message> received;
        coordinator.setMessageHandler([&received](const Message &m) { received.append(m); });
        QVERIFY(coordinator.startCoordinator());

        std::vector<std::unique_ptr<QLocalSocket>> stalled;
        for (int i = 0; i < InstanceCoordinator::MaxConnections; ++i) {
            auto peer = std::make_unique<QLocalSocket>();
            peer->connectToServer(InstanceCoordinator::serverPath());
            QVERIFY(peer->waitForConnected(5000));
            // Each peer announces a 100-byte payload and never sends it, so its slot stays
            // occupied.
            peer->write(be32(100));
            stalled.push_back(std::move(peer));
        }
        QTRY_COMPARE_WITH_TIMEOUT(coordinator.openConnections(), InstanceCoordinator::MaxConnections, quenlark::test::kEventPatienceMs);

        QLocalSocket handOff;
        handOff.connectToServer(InstanceCoordinator::serverPath());
        // The connect succeeds even though the coordinator is already at its limit and is not yet
        // reading.
        QVERIFY(handOff.waitForConnected(5000)); // the kernel queues it
        handOff.write(InstanceCoordinator::frame(
            InstanceCoordinator::encodeMessage({Message::OpenFiles, {QStringLiteral("/a.mkv")}})));
        handOff.flush();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Even after the event loop has run, the coordinator stays at the limit and has not read
        // the hand-off.
        QCOMPARE(coordinator.openConnections(), InstanceCoordinator::MaxConnections);
        QVERIFY(received.isEmpty());

        // One slot frees up: the queued hand-off is taken and answered.
        stalled.front()->disconnectFromServer();
        // The comma expression makes the socket pull in data before each check of bytesAvailable.
        QTRY_VERIFY_WITH_TIMEOUT((handOff.waitForReadyRead(0), handOff.bytesAvailable() >= 2), quenlark::test::kEventPatienceMs);
        QCOMPARE(handOff.readAll(), QByteArray("OK"));
        QCOMPARE(received.size(), 1);
        QVERIFY(coordinator.openConnections() <= InstanceCoordinator::MaxConnections);
    }

    void destructionWithOpenConnectionIsSafe()
    {
        QLocalSocket client;
        {
            InstanceCoordinator coordinator;
            int calls = 0;
            coordinator.setMessageHandler([&calls](const Message &) { ++calls; });
            QVERIFY(coordinator.startCoordinator());
            client.connectToServer(InstanceCoordinator::serverPath());
            QVERIFY(client.waitForConnected(5000));
            // The prefix promises 100 bytes that will not arrive before the coordinator is
            // destroyed.
            client.write(be32(100)); // a frame that never completes
            client.flush();
            for (int i = 0; i < 5; ++i)
                QCoreApplication::processEvents();
        }
        // Writing after the coordinator is gone must not crash, and the client must see its
        // connection end within the patience limit.
        client.write(QByteArray(100, 'x'));
        client.flush();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        QTRY_COMPARE_WITH_TIMEOUT(client.state(), QLocalSocket::UnconnectedState, quenlark::test::kEventPatienceMs);
    }
};

QUENLARK_TEST_MAIN_WITH_CHILDREN(TestInstanceCoordinator)
#include "tst_instancecoordinator.moc"
