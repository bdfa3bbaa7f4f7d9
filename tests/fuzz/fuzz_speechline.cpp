// Lines of the speech-recognition server: recognised lines have finite times
// that read as clock and SRT times, and progress notes give a percentage
// within 0..100 (or -1) and a time left that is finite (or -1).
#include "FuzzSupport.h"

#include "tools/WhisperWidget.h"

#include <QRegularExpression>

#include <cmath>

using namespace quenlark::fuzz;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    const QList<QByteArray> seeds{
        "1.5|3.25|hello there|0.934\n2|3|no confidence\n",
        "0|1|x|nan\nnan|inf|y|1e300\n-inf|1e400|z|-1e300\n",
        "@progress 30.000 60.000 12\n@progress 15 inf 3\n@progress 1e-300 1e300 5\n",
        "a|b|\xea\xb0\x80\xeb\x82\x98|\n||||\n|\n@saved /tmp/x.srt\n"};
    prepare(argc, argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Clock form: two-digit minutes and seconds with an optional hours group of any length, e.g.
    // 02:03 or 1:02:03.
    static const QRegularExpression clock(QStringLiteral("^(\\d+:)?\\d\\d:\\d\\d$"));
    // SRT form: two or more hour digits, then minutes, seconds and three digits after a comma,
    // e.g. 00:00:01,500.
    static const QRegularExpression srtTime(QStringLiteral("^\\d\\d+:\\d\\d:\\d\\d,\\d\\d\\d$"));
    QList<WhisperWidget::Entry> entries;
    // Each line is either a progress note or a candidate recognised line.
    for (const QByteArray &line : bytesOf(data, size).split('\n')) {
        if (line.startsWith("@progress")) {
            // The numbers a progress note carries, and a run time from the line as well.
            const QStringList numbers = QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            const double done = numbers.value(1).toDouble();
            const double total = numbers.value(2).toDouble();
            const double elapsed = numbers.value(3).toDouble();
            const int percent = WhisperWidget::progressPercent(done, total);
            check(percent >= -1 && percent <= 100, "a percentage out of range");
            const double left = WhisperWidget::remainingSeconds(done, total, elapsed);
            check(left == -1.0 || (std::isfinite(left) && left >= 0.0), "a time left that is no time");
            // A time left that is not negative is rounded up to whole seconds and must then read
            // as a clock time.
            if (left >= 0.0)
                check(clock.match(WhisperWidget::formatTime(std::ceil(left))).hasMatch(), "a time left unreadable");
            continue;
        }
        const std::optional<WhisperWidget::Entry> entry = WhisperWidget::parseLine(line);
        // A line is taken exactly when its trimmed text has two or more '|' separators, e.g.
        // "2|3|no confidence" is taken and "|" is dropped.
        check(entry.has_value() == (QString::fromUtf8(line.trimmed()).count(QLatin1Char('|')) >= 2),
              "a line taken or dropped by its field count");
        if (!entry)
            continue;
        // Times must come out finite even when the line gives nan, inf or a value too large for a
        // double.
        check(std::isfinite(entry->startSec) && std::isfinite(entry->endSec), "a time that is no number");
        check(clock.match(WhisperWidget::formatTime(entry->startSec)).hasMatch(), "an unreadable clock time");
        check(srtTime.match(WhisperWidget::formatSrtTime(entry->endSec)).hasMatch(), "an unreadable SRT time");
        entries.append(*entry);
    }
    // The SRT text is empty exactly when no line was taken.
    const QByteArray srt = WhisperWidget::srtBytes(entries);
    check(entries.isEmpty() == srt.isEmpty(), "lines lost from the SRT text");
    return 0;
}
