// Lyric texts (side-car files and the lyrics service's synced and plain
// lyrics): timed lines come out sorted, with trimmed, non-empty texts and
// non-negative times; plain lyrics step by three seconds.
#include "FuzzSupport.h"

#include "music/LyricsWidget.h"

#include <cmath>

using namespace quenlark::fuzz;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The seeds cover tag lines, an offset line, two stamps on one line, CRLF line ends, a
    // fraction after a colon, a six-digit fraction, a byte order mark, a minute count far past any
    // integer, an unreadable stamp, a stamp with no text and plain untimed lines.
    const QList<QByteArray> seeds{
        "[ti:Title]\n[ar:Artist]\n[offset:+500]\n[00:01.00]first\n[00:02.5]second\n",
        "[offset:+500]\n[00:00.00]before the start\n",
        "[00:20.00][00:10.00]chorus\r\n[01:02:500]colon fraction\r\n[00:03.123456]long\r\n",
        "\xEF\xBB\xBF[00:00.00]\xea\xb0\x80\xec\x82\xac [x]\n[00:01.00]a ]b\n[99999999999999999999:00.00]big\n",
        "plain line\n\n  third  \n",
        "[00:01.00]\n[aa:bb.cc]x\n[00:05]no fraction\n[length:03:00]\n"};
    prepare(argc, argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // fromUtf8 replaces invalid sequences, so every input, however broken, reaches both parsers as
    // some text.
    const QString text = QString::fromUtf8(bytesOf(data, size));
    const QList<LyricLine> lines = LyricsWidget::parseLrc(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const LyricLine &line = lines.at(i);
        check(!line.text.isEmpty(), "an empty line");
        check(line.text == line.text.trimmed(), "an untrimmed line");
        // isfinite also rules out NaN and infinity, so the seed with a 20-digit minute count
        // passes only if its line comes out with a real, non-negative time.
        check(std::isfinite(line.timeMs) && line.timeMs >= 0, "a time that is no time");
        // Equal neighbours pass, so two stamps sharing one time need no set order.
        check(i == 0 || lines.at(i - 1).timeMs <= line.timeMs, "lines out of order");
    }
    const QList<LyricLine> untimed = LyricsWidget::untimedLines(text);
    for (const LyricLine &line : untimed) {
        check(!line.text.isEmpty() && line.text == line.text.trimmed(), "a bad plain line");
        // Each time must be a whole multiple of 3000 ms (0, 3000, 6000…); the check does not
        // require the steps to be consecutive.
        check(std::fmod(line.timeMs, 3000.0) == 0.0, "a plain line off the three-second grid");
    }
    return 0;
}
