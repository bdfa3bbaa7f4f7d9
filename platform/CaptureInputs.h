#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

// The input half of ffmpeg command lines that grab the screen or sound: what
// the Windows build does with "gdigrab" and "dshow", here with X11 screen
// grabbing and PulseAudio (also served by PipeWire). Callers append their own
// output arguments. In Synthetic mode the same calls give ffmpeg's generated
// test sources (a moving pattern, a tone) of the same shape, so tests run the
// real ffmpeg pipeline without a screen grab or a sound server.
//
//   CaptureInputs inputs;                       // Live
//   QStringList args = inputs.window(winId, 30) + inputs.systemSound();
//   args << "-c:v" << "libx264" ... << outputPath;
class CaptureInputs
{
public:
    enum class Mode { Live, Synthetic };

    explicit CaptureInputs(Mode mode = Mode::Live, const QString &display = QString());

    Mode mode() const { return mode_; }

    // One window by its native id (e.g. QWidget::winId()) at `fps` frames a
    // second.
    QStringList window(quint64 windowId, int fps) const;
    // An area of the screen in device pixels (e.g. the primary screen's
    // geometry times its device pixel ratio).
    QStringList screen(const QRect &area, int fps) const;
    // What the speakers play: the default output's monitor (the "stereo mix").
    QStringList systemSound() const;
    // The default recording device.
    QStringList microphone() const;

    // The sound server's device names the live sound inputs open. ffmpeg
    // names the input it could not open at the start of its error line
    // ("@DEFAULT_MONITOR@: Connection refused"), so these tell a failure of
    // the sound server from one of the file.
    static QStringList soundDeviceNames();

    // The X display grabbed: the one given, else $DISPLAY.
    QString display() const;

private:
    Mode mode_;
    QString display_;
};
