#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;
class QSlider;

// The ten-band graphic equaliser of the music view's assistant panel. Every
// band change reports all ten gains (dB, lowest band first); the music view
// turns them into the engine's filter. The panel itself never touches the
// engine.
class EqPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int BandCount = 10;
    // Band centre frequencies in Hz, lowest first (the band labels' captions).
    static const QList<double> &bandFrequencies();
    // The built-in presets (gains in dB, lowest band first) and their names,
    // in the order of the preset buttons.
    static const QList<QList<double>> &presetGains();
    static const QStringList &presetNames();

    // How long "프리셋 저장" reads "✓ 저장됨" after a save.
    struct Timing
    {
        int savedNoticeMs = 1500;
    };

    explicit EqPanel(QWidget *parent = nullptr);
    void setTiming(const Timing &timing) { timing_ = timing; }

    // The gains in dB as the sliders stand now.
    QList<double> gains() const;
    // Whether "ON" is checked.
    bool isEqualizerOn() const;

public Q_SLOTS:
    void applyPreset(int row);
    void saveUserPreset();
    void loadUserPreset();
    // A refusal of the equaliser by the engine, shown under the header until
    // the next accepted change; an empty message clears it.
    void showError(const QString &message);

Q_SIGNALS:
    void eqChanged(const QList<double> &gains);
    // "ON" was switched; the view removes or re-applies the filter.
    void enabledChanged(bool on);

private Q_SLOTS:
    void onBandSliderChanged(int value);

private:
    void setupUi();
    void setSliders(const QList<double> &gainsDb);

    Timing timing_;
    QList<QSlider *> bandSliders_;
    QList<QLabel *> valueLabels_;
    QPushButton *onButton_ = nullptr;
    QPushButton *saveButton_ = nullptr;
    QLabel *errorLabel_ = nullptr;
};
