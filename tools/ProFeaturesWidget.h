#pragma once

#include "engine/AbLoopMarker.h"
#include "engine/PendingEcho.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

class MpvCore;
class StagedOutput;
class QLabel;
class QPushButton;
class QScrollArea;
class QSlider;
class QTabWidget;

// The expert-features strip under the video: A-B repeat, speed presets, audio
// and subtitle delay, picture sliders and a screenshot button. It is also the
// tab container of the tool pages the main window adds. The panel keeps no
// settings and reads back only the engine's subtitle delay, which other views
// change too; otherwise it shows what was set through it.
class ProFeaturesWidget : public QWidget
{
    Q_OBJECT

public:
    explicit ProFeaturesWidget(QWidget *parent = nullptr);

    void setCore(MpvCore *core);

    // A point of the A-B loop where the playhead is (libmpv takes it, see
    // AbLoopMarker); nothing while no file plays. The panel shows the points
    // once libmpv has set them.
    void setPointA();
    void setPointB();
    void clearAbLoop();

    void setSpeed(double x);
    void setAudioDelayValue(double ms);
    void setSubDelayValue(double ms);
    double audioDelayValue() const;
    double subDelayValue() const;
    void resetPictureFilters();
    void takeScreenshot();
    // Exports the A-B stretch of the playing local file as an MP4 clip with
    // ffmpeg (stream copy). Asks for the output (never the source itself),
    // starts ffmpeg on a temporary file beside it and returns; the clip takes
    // the chosen name once ffmpeg has succeeded and the file is a video, and
    // the outcome (with the reason of a failure) is shown in a message box.
    void saveAbClip();
    void addToolTab(QWidget *page, const QString &label);
    // Adds tool pages at the end, in order, each under its label. The tab
    // bar lays out every tab again at each insertion, measuring every label:
    // the labels are set once all the tabs are in, so each is measured once.
    void addToolTabs(const QList<std::pair<QWidget *, QString>> &pages);

    double speed() const { return speed_; }
    double pointA() const { return pointA_; }
    double pointB() const { return pointB_; }
    QTabWidget *tabWidget() const { return tabs_; }

    // "mm:ss" of whole seconds; minutes are not wrapped into hours.
    static QString timeText(double seconds);

    // Asks where the clip goes (a save-file dialog by default); an empty
    // answer cancels. Tests answer without a dialog.
    using OutputPrompt = std::function<QString(QWidget *parent, const QString &proposed)>;
    void setOutputPrompt(OutputPrompt prompt);

    // The absolute path of the existing local file `path` names (a plain
    // path or a file: address), or an empty string for anything else
    // (network addresses, other protocols, missing files).
    static QString localSourceFile(const QString &path);
    // Beside the source, its name up to the first dot plus "_clip.mp4".
    static QString proposedClipPath(const QString &sourceFile);
    // ffmpeg's arguments for the stretch a..b of the local file `sourceFile`.
    static QStringList clipArguments(double a, double b, const QString &sourceFile, const QString &output);

public Q_SLOTS:
    void onSpeedPreset(double speed);
    void onAudioDelaySlider(int val);
    void onSubDelaySlider(int val);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void closeRequested();
    void speedChanged(double speed);
    void audioDelayChanged(double ms);
    void subDelayChanged(double ms);
    void brightnessChanged(int val);
    void contrastChanged(int val);
    void saturationChanged(int val);
    void gammaChanged(int val);
    // The screenshot button was pressed.
    void screenshotRequested();

private:
    void buildUi();
    void fitHeightToPage();
    void updateAbLabel();
    bool canMarkLoopPoint(QPushButton *button);
    AbLoopMarker::Done loopPointsShown();
    void showLoopPoints(const AbLoopMarker::Points &points);
    void showSubDelay(double seconds);
    QPushButton *makeSmallButton(const QString &text, const QString &toolTip, QWidget *parent);
    QSlider *makeSlider(int minimum, int maximum, QWidget *parent);
    // The scroll area a tool page is shown in.
    static QScrollArea *toolScroller(QWidget *page);
    void runClipExport(const QString &program, const QStringList &arguments, std::shared_ptr<StagedOutput> staged);

    QPointer<MpvCore> core_;
    QMetaObject::Connection speedConnection_;
    QMetaObject::Connection subDelayConnection_;
    bool engineConnected_ = false;
    QTabWidget *tabs_ = nullptr;
    QPushButton *aButton_ = nullptr;
    QPushButton *bButton_ = nullptr;
    QPushButton *clearButton_ = nullptr;
    QLabel *abLabel_ = nullptr;
    double pointA_ = -1.0;
    double pointB_ = -1.0;
    quint64 loopNumber_ = 0;  // counts clears: a point libmpv reports after one belongs to the old loop
    bool startAsked_ = false; // libmpv has been asked for an A since the last clear
    double speed_ = 1.0;
    QLabel *speedLabel_ = nullptr;
    QSlider *audioDelaySlider_ = nullptr;
    QLabel *audioDelayLabel_ = nullptr;
    QSlider *subDelaySlider_ = nullptr;
    QLabel *subDelayLabel_ = nullptr;
    int subDelayMs_ = 0;       // the engine's subtitle delay, as last set or reported
    PendingEcho subDelayEcho_; // this panel's writes not yet reported back
    QSlider *brightnessSlider_ = nullptr;
    QSlider *contrastSlider_ = nullptr;
    QSlider *saturationSlider_ = nullptr;
    QSlider *gammaSlider_ = nullptr;
    OutputPrompt outputPrompt_;
};
