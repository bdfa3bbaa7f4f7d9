#pragma once

#include <QPointer>
#include <QSettings>
#include <QWidget>

class MpvCore;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSlider;

// The advanced audio page of the tool panel: room correction (convolution
// with an impulse-response WAV file, with an output gain trim) and a chain of
// audio plug-ins. Each owns one segment of the engine's audio filter chain
// ("@room", "@plugins"), so they keep the equaliser's and each other's.
class AudioAdvancedWidget : public QWidget
{
    Q_OBJECT

public:
    explicit AudioAdvancedWidget(MpvCore *core, QWidget *parent = nullptr);

    // The graph room correction runs: the gain, then the convolution with the
    // impulse response read from irPath. gainDb is clamped to -12..12.
    static QString roomGraph(const QString &irPath, int gainDb);
    // 10^(gainDb/20) with four decimals ("0.5012" at -6 dB).
    static QString linearGain(int gainDb);

    QString irPath() const { return irPath_; }
    int gainDb() const { return gainDb_; }

Q_SIGNALS:
    void convolutionChanged(bool enabled, const QString &irPath);

public Q_SLOTS:
    void applyConvolution();
    void disableConvolution();
    void loadSettings();
    void saveSettings();
    void onBrowseIrFile();
    // What choosing `path` in the file dialog does.
    void chooseIrFile(const QString &path);
    void onConvolutionToggled(bool on);
    void onGainChanged(int val);
    void onAddPlugin();
    // What choosing `path` in the plug-in dialog does.
    void addPlugin(const QString &path);
    void onRemovePlugin();
    void applyVstChain();

private:
    QWidget *buildRoomTab();
    QWidget *buildPluginTab();
    void applyRoomCorrection(bool waitForAnswer);
    void showRoomError(const QString &message);
    void onSegmentFailed(const QString &label, const QString &message);
    void setStatus(QLabel *label, const QString &text, bool active, const QString &style);
    void showIrFile();

    QPointer<MpvCore> core_;
    QSettings settings_;
    QCheckBox *convCheck_ = nullptr;
    QLabel *irPathLabel_ = nullptr;
    QPushButton *browseButton_ = nullptr;
    QSlider *gainSlider_ = nullptr;
    QLabel *gainLabel_ = nullptr;
    QLabel *roomStatus_ = nullptr;
    QListWidget *pluginList_ = nullptr;
    QPushButton *addButton_ = nullptr;
    QPushButton *removeButton_ = nullptr;
    QLabel *pluginStatus_ = nullptr;
    QCheckBox *chainCheck_ = nullptr;
    QString irPath_;
    int gainDb_ = 0;
    bool loading_ = false;
};
