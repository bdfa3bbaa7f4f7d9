#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

class MpvCore;
class PerfGraph;
class QAbstractButton;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

enum class UpscaleMode : int {
    Off = 0,
    RtxVsr = 1,
    Fsr = 2,
    Lanczos = 3,
    RealEsrgan = 4,
    Rife = 5,
    Anime4K = 6,
};

// The picture-enhancement page of the tool panel: seven upscaling modes (each
// a set of libmpv scaler and smoothing properties and an optional GLSL shader
// from the "shaders" folder), a strength level with three presets, the NVIDIA
// GPU's name when there is one, and three small performance graphs.
//
// Nothing is stored: each run starts at "OFF", strength 3.
class UpscaleWidget : public QWidget
{
    Q_OBJECT

public:
    // One libmpv change of a mode: a property set to a value, or the shader
    // list changed ("set" a file, or "clr").
    struct Step
    {
        enum Kind { Property, Shaders } kind;
        QString name;  // property name, or the shader list operation
        QString value; // libmpv's text of the value, or the shader file
        bool operator==(const Step &) const = default;
    };
    struct Timing
    {
        int graphRefreshMs = 500; // libmpv's figures read into the graphs
        int gpuQueryLimitMs = 2000;
    };

    explicit UpscaleWidget(MpvCore *core, QWidget *parent = nullptr);
    // Shaders from the given folder (empty: beside the program), with the
    // given timings.
    UpscaleWidget(MpvCore *core, QWidget *parent, const QString &shaderFolder, const Timing &timing);

    // The steps of a mode at a strength (1..4), shaders looked up in the folder.
    static QList<Step> modeSteps(UpscaleMode mode, int strength, const QString &shaderFolder);
    // The status text the mode's own row sets, or empty for none.
    static QString modeStatus(UpscaleMode mode, const QString &shaderFolder);
    // The folder beside the program.
    static QString defaultShaderFolder();

    UpscaleMode mode() const { return mode_; }
    int strength() const { return strength_; }
    bool compare() const { return compare_; }
    QString statusText() const;

Q_SIGNALS:
    void modeChanged(UpscaleMode m);
    void compareToggled(bool on);
    // The GPU name query has answered (empty: none found).
    void gpuNameKnown(const QString &name);

public Q_SLOTS:
    void setMode(UpscaleMode m);
    void setStrength(int level);
    void toggleCompare(bool on);

private:
    void applyMode();
    void onSliderMoved(int value);
    void refreshGraphs();
    void onGpuName(const QString &name);

    QPointer<MpvCore> core_;
    UpscaleMode mode_ = UpscaleMode::Off;
    int strength_ = 3;
    bool compare_ = false;
    QList<QPushButton *> modeButtons_;
    QSlider *strengthSlider_ = nullptr;
    QLabel *strengthLabel_ = nullptr;
    QPushButton *compareButton_ = nullptr;
    QLabel *status_ = nullptr;
    QLabel *gpuLabel_ = nullptr;
    PerfGraph *gpuGraph_ = nullptr;
    PerfGraph *vramGraph_ = nullptr;
    PerfGraph *fpsGraph_ = nullptr;
    QString shaderFolder_;
    Timing timing_;
};
