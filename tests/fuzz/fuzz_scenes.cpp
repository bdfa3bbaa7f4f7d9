// ffmpeg's scene-detection output (showinfo lines with "pts_time:", progress
// lines with "time=") as the chapter tool reads it: scene times are finite
// and not negative, the kept ones in order and apart, and every progress
// line can be shown whatever the file's length. The first byte picks the
// file's length.
#include "FuzzSupport.h"

#include "tools/ChapterWidget.h"

#include <cmath>

using namespace quenlark::fuzz;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    const QList<QByteArray> seeds{
        "\x03[Parsed_showinfo_2 @ 0x55d5c3c0] n:   0 pts:  12288 pts_time:0.48    duration:    512 "
        "duration_time:0.02    fmt:yuv420p cl:left sar:1/1 s:320x240 i:P iskey:0 type:P checksum:1A2B3C4D "
        "plane_checksum:[1A2B3C4D] mean:[128] stdev:[10.0]\n"
        "frame=   24 fps=0.0 q=-0.0 size=N/A time=00:00:01.00 bitrate=N/A speed=10.5x    \r"
        "[Parsed_showinfo_2 @ 0x55d5c3c0] n:   1 pts: 153600 pts_time:6       duration:    512\n"
        "frame=  250 fps=0.0 q=-0.0 Lsize=N/A time=00:00:10.00 bitrate=N/A speed=12x    \n",
        literal("\x00pts_time:3.5\npts_time:4\npts_time:9.25\npts_time:9.5\npts_time:20.\n"),
        "\x7ftime=01:02:03.45 time=99999:59:59.99\r",
        "\x01pts_time:00000000000000000000000000000000000000001.5 time=00:00:00 time=0:00:00\n",
        // Found: one second read of a file of 1e-300 s overflowed the percentage.
        "\x06frame=   24 fps=0.0 q=-0.0 size=N/A time=00:00:01.00 bitrate=N/A speed=10.5x    \r"};
    prepare(argc, argv, seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // 0 (unknown), a few seconds, or up to some hours, with fractions.
    const double durations[] = {0.0, 0.04, 1.0, 59.5, 3600.0, 86400.0 * 3, 1e-300, 7.5e15};
    const double duration = durations[data[0] % 8];
    const QString text = QString::fromUtf8(bytesOf(data + 1, size - 1));

    const ChapterWidget::SceneOutput output = ChapterWidget::parseSceneOutput(text);
    for (double t : output.sceneTimes)
        check(std::isfinite(t) && t >= 0, "a scene time that is no time");
    check(output.readSeconds == -1 || (std::isfinite(output.readSeconds) && output.readSeconds >= 0),
          "a read position that is no time");

    const QList<double> kept = ChapterWidget::keptSceneTimes(output.sceneTimes);
    for (qsizetype i = 1; i < kept.size(); ++i)
        check(kept.at(i) - kept.at(i - 1) >= 5.0, "kept scenes out of order or too close");
    for (double t : kept)
        check(!ChapterWidget::timeText(t).isEmpty(), "a scene without a time text");

    if (output.readSeconds >= 0)
        check(!ChapterWidget::sceneProgressText(output.readSeconds, duration).isEmpty(), "no progress line");
    return 0;
}
