/*
 * Builds the input half of ffmpeg command lines, each call returning "-f <format> [options] -i
 * <source>" for one source. The mode chosen at construction decides whether that source is an X11
 * or PulseAudio grab or one of lavfi's generated pattern and tone. Each call builds its list
 * afresh, so with no display given, $DISPLAY is read at the time of the call.
 */
#include "platform/CaptureInputs.h"

#include <algorithm>

namespace {

// PulseAudio's names for the default devices; PipeWire's PulseAudio server
// understands them too.
const QString kDefaultMonitor = QStringLiteral("@DEFAULT_MONITOR@");
const QString kDefaultSource = QStringLiteral("@DEFAULT_SOURCE@");

// Generated stand-ins of the live sources.
const QString kTestPattern = QStringLiteral("testsrc2=size=%1x%2:rate=%3");
const QString kTestTone = QStringLiteral("sine=frequency=%1:sample_rate=48000");

} // namespace

CaptureInputs::CaptureInputs(Mode mode, const QString &display)
    : mode_(mode)
    , display_(display)
{
}

QString CaptureInputs::display() const
{
    // A display given at construction wins; with none, DISPLAY is used, and when that is unset too
    // the result is empty.
    if (!display_.isEmpty())
        return display_;
    return qEnvironmentVariable("DISPLAY");
}

QStringList CaptureInputs::window(quint64 windowId, int fps) const
{
    const QString rate = QString::number(fps);
    // In Synthetic mode windowId is ignored and the pattern always has the fixed 320x240 size.
    if (mode_ == Mode::Synthetic)
        return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                kTestPattern.arg(320).arg(240).arg(rate)};
    return {QStringLiteral("-f"),         QStringLiteral("x11grab"),
            QStringLiteral("-framerate"), rate,
            QStringLiteral("-window_id"), QString::number(windowId),
            QStringLiteral("-i"),         display()};
}

QStringList CaptureInputs::screen(const QRect &area, int fps) const
{
    const QString rate = QString::number(fps);
    // x11grab and libx264's 4:2:0 output both want even sizes.
    const int width = std::max(2, area.width() & ~1);
    const int height = std::max(2, area.height() & ~1);
    if (mode_ == Mode::Synthetic)
        return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                kTestPattern.arg(width).arg(height).arg(rate)};
    // x11grab takes the area's origin in its input name: display ":0" with an area at (-10, 50)
    // gives ":0+0,50", because negative coordinates are clamped to 0.
    return {QStringLiteral("-f"),
            QStringLiteral("x11grab"),
            QStringLiteral("-framerate"),
            rate,
            QStringLiteral("-video_size"),
            QStringLiteral("%1x%2").arg(width).arg(height),
            QStringLiteral("-i"),
            QStringLiteral("%1+%2,%3").arg(display()).arg(std::max(0, area.x())).arg(std::max(0, area.y()))};
}

QStringList CaptureInputs::systemSound() const
{
    // The two generated tones differ, 440 Hz here and 1000 Hz for the microphone.
    if (mode_ == Mode::Synthetic)
        return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), kTestTone.arg(440)};
    return {QStringLiteral("-f"), QStringLiteral("pulse"), QStringLiteral("-i"), kDefaultMonitor};
}

QStringList CaptureInputs::soundDeviceNames()
{
    return {kDefaultMonitor, kDefaultSource};
}

QStringList CaptureInputs::microphone() const
{
    if (mode_ == Mode::Synthetic)
        return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), kTestTone.arg(1000)};
    return {QStringLiteral("-f"), QStringLiteral("pulse"), QStringLiteral("-i"), kDefaultSource};
}
