// Hand-off frames on the instance socket: the length prefix, then the payload
// of magic, version, type and file list. A payload that decodes must encode
// back to a payload that decodes to the same message.
#include "FuzzSupport.h"

#include "app/InstanceCoordinator.h"

using namespace quenlark::fuzz;
using Message = InstanceCoordinator::Message;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    const auto framed = [](const Message &m) {
        return InstanceCoordinator::frame(InstanceCoordinator::encodeMessage(m));
    };
    QList<QByteArray> seeds;
    seeds << framed({Message::OpenFiles, {}}) << framed({Message::NewWindow, {}})
          << framed({Message::OpenFiles, {QStringLiteral("/영상/첫 번째.mkv"), QStringLiteral("https://h/live")}})
          << framed({Message::OpenFiles, {QString(300, QLatin1Char('x'))}}) << QByteArray::fromHex("00100000")
          << QByteArray::fromHex("ffffffff");
    prepare(argc, argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = bytesOf(data, size);
    QByteArray payload;
    const auto status = InstanceCoordinator::takeFrame(bytes, payload);
    if (status == InstanceCoordinator::FrameStatus::Complete)
        check(payload.size() >= 1 && payload.size() <= InstanceCoordinator::MaxPayloadSize, "payload size");
    // The payload decoder also sees the raw bytes, whatever the frame said.
    for (const QByteArray &candidate : {payload, bytes}) {
        Message message;
        message.files = {QStringLiteral("untouched")};
        if (!InstanceCoordinator::decodeMessage(candidate, message)) {
            check(message.files == QStringList{QStringLiteral("untouched")}, "message changed on failure");
            continue;
        }
        check(message.type == Message::OpenFiles || message.type == Message::NewWindow, "message type");
        Message again;
        check(InstanceCoordinator::decodeMessage(InstanceCoordinator::encodeMessage(message), again),
              "re-encoded message decodes");
        check(again.type == message.type && again.files == message.files, "round trip");
    }
    return 0;
}
