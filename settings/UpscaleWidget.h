#pragma once

#include "platform/GpuUsage.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>

#include <optional>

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
// GPU's name when there is one, a side-by-side comparison of the original
// and the upscaled picture, and three small performance graphs of measured
// figures (GpuUsage for the GPU, libmpv for the frame rate).
//
// A mode's changes go to libmpv without waiting for it: a decoder or scaler
// change keeps libmpv busy for up to seconds, and the page (and the window)
// would stand still meanwhile. What libmpv refuses is told when it answers.
//
// Nothing is stored: each run starts at "OFF", strength 3, no comparison.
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
        int graphRefreshMs = 500; // libmpv's and the GPU's figures read into the graphs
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

    // The GPU whose figures the graphs show; by default the one the engine
    // renders with. Tests name one, and point the reader at their own files.
    void setGpu(const GpuUsage::Gpu &gpu);
    GpuUsage *gpuUsage() const { return gpuUsage_; }

    // The comparison's shader: the original (the source picture, sampled
    // bilinearly) left of a divider, the upscaled picture right of it.
    static QByteArray compareShader();
    // Where the page writes it for libmpv (the user's cache folder).
    static QString compareShaderPath();

Q_SIGNALS:
    void modeChanged(UpscaleMode m);
    void compareToggled(bool on);
    // The GPU name query has answered (empty: none found).
    void gpuNameKnown(const QString &name);
    // libmpv has answered every change of the mode last applied.
    void modeApplied();

public Q_SLOTS:
    void setMode(UpscaleMode m);
    void setStrength(int level);
    void toggleCompare(bool on);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Sends the mode's changes; the row's own status text follows libmpv's
    // answers when asked (a strength change), a refusal always does.
    void applyMode(bool withRowStatus);
    void finishApplication();
    // Runs the libmpv command without waiting; a refusal is noted under
    // `name` (an empty name: the answer does not matter).
    void send(const QStringList &command, const QString &name);
    void onSliderMoved(int value);
    void refreshGraphs();
    void onGpuName(const QString &name);
    void onGpuReading(const GpuUsage::Reading &reading);
    void putCompareShader();
    void startSampling();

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
    GpuUsage *gpuUsage_ = nullptr;
    std::optional<GpuUsage::Gpu> gpu_;
    QTimer *graphTimer_ = nullptr;
    bool fpsReading_ = false;
    // The mode application whose answers are awaited, and what was refused.
    quint64 application_ = 0;
    int awaited_ = 0;
    QStringList refused_;
    bool sending_ = false;
    bool rowStatusWanted_ = false;
    bool compareShaderReady_ = false;
    // Linear and sigmoid upscaling as they were before the comparison
    // (turned off while it shows: the original half is not linear light).
    QVariant linearBefore_;
    QVariant sigmoidBefore_;
};
