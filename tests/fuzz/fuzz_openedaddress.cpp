// What an address libmpv is handed finally opens, after its wrappers
// (ytdl://, slice://, archive://, ffmpeg://, lavf://, the parts of an edl://
// list with their %N% values): the input is an address, also repeated to
// megabytes. A protocol's address longer than libavformat sends whole is
// always refused, a short address never, the judge answers the same for the
// address as bytes and as text, and its cost stays linear in the length.
#include "FuzzSupport.h"

#include "engine/LongAddressRefusal.h"

#include <string_view>

using namespace quenlark::fuzz;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    const QList<QByteArray> seeds{
        "edl://http://h/a.mp4,0,5;%20%http://h/b,c;d.mp4,,;!new_stream;/local/sub.srt",
        "edl://!mp4_dash,init=%12%http://h/init;http://h/seg1.m4s;#comment;x.mp4,title=t",
        "ffmpeg://async:cache:http://h/v.mp4",
        "lavf://file:/tmp/a.mp4",
        "slice://0-100@ytdl://ffmpeg://http://h/v",
        "archive://http%3A%2F%2Fh%2Fa.zip|/inner.mp3",
        "edl://%0x10%http://h/x;edl://edl://a;b",
        "memory://#EXTM3U\nhttp://h/a\n",
        "file:///music/a%20b.mp3",
        "gopher://h/1/x"};
    prepare(argc, argv, seeds);
    return 0;
}

namespace {

void judge(const QByteArray &bytes)
{
    const std::string_view address(bytes.constData(), std::size_t(bytes.size()));
    const bool refused = LongAddressRefusal::refuses(address);
    if (address.size() <= LongAddressRefusal::kLongestAddressBytes)
        check(!refused, "a short address refused");
    bool longTarget = false;
    LongAddressRefusal::forEachTarget(address, [&](const LongAddressRefusal::Target &target) {
        longTarget = longTarget || (!target.local && target.text.size() > LongAddressRefusal::kLongestAddressBytes);
        check(target.text.size() <= address.size(), "a target longer than its address");
    });
    check(!longTarget || refused, "a long protocol address let through");
    // Valid UTF-8 reads the same as text.
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() == bytes)
        check(LongAddressRefusal::refuses(text) == refused, "text and bytes judged apart");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = bytesOf(data, size);
    judge(bytes);
    judge(repeatedTo(bytes, 2 * 1024 * 1024));
    return 0;
}
