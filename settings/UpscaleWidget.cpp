/*
 * Turns a chosen upscaling mode and strength into libmpv property and shader-list changes, sends
 * them asynchronously through MpvCore, and reports any that libmpv refused. modeSteps maps mode,
 * strength and shader folder to a list of Steps. applyMode numbers each round in application_,
 * counts outstanding replies in awaited_ and collects refused names, and finishApplication updates
 * the status once the last reply of the current round is in. A comparison toggle writes a
 * split-screen GLSL hook to the cache folder on a worker thread, appends it after the mode's
 * shaders, and switches linear and sigmoid upscaling off until comparison ends. While the page is
 * shown, GPU load and memory come from GpuUsage, and frame rate and drops from libmpv, into three
 * PerfGraphs.
 */
#include "settings/UpscaleWidget.h"

#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "platform/GpuName.h"
#include "platform/PlatformDefaults.h"
#include "settings/PerfGraph.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QSaveFile>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>
#include <QtDebug>

#include <algorithm>

namespace {

// The order is the button id order, and each clicked id is cast straight to UpscaleMode. Index n
// must therefore be UpscaleMode value n. setMode also reads the texts of indices 1 to 3 for its
// status.
const char *const kModeTexts[] = {"OFF", "NVIDIA RTX VSR", "AMD FSR", "Lanczos", "Real-ESRGAN", "RIFE 프레임보간",
                                  "Anime4K"};
// Derived from the array, so each added text adds a button.
constexpr int kModeCount = int(std::size(kModeTexts));

// The order is the priority: firstShader returns the first of these that exists in the folder.
const QStringList kAnime4KShaders{QStringLiteral("Anime4K_Upscale_CNN_x2_M.glsl"),
                                  QStringLiteral("Anime4K_Restore_CNN_M.glsl"), QStringLiteral("anime4k.glsl"),
                                  QStringLiteral("anime4k-upscale.glsl")};

// The first of the files that exists in the folder, or empty.
QString firstShader(const QString &folder, const QStringList &names)
{
    for (const QString &name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        // Only a regular file counts, so a folder with one of these names is passed over.
        if (QFileInfo(path).isFile())
            return path;
    }
    return {};
}

UpscaleWidget::Step propertyStep(const char *name, const QString &value)
{
    return {UpscaleWidget::Step::Property, QLatin1String(name), value};
}

UpscaleWidget::Step flag(const char *name, bool on)
{
    // libmpv's boolean properties take the strings yes and no.
    return propertyStep(name, on ? QStringLiteral("yes") : QStringLiteral("no"));
}

// Loads the shader when there is one, else clears the list.
UpscaleWidget::Step shaders(const QString &file)
{
    // "clr" empties the shader list and "set" replaces it with this one file. Either way, shaders
    // set before, including the comparison's, are dropped, which is why applyMode adds the
    // comparison shader again. In this kind of Step, name carries the list operation and value the
    // file.
    if (file.isEmpty())
        return {UpscaleWidget::Step::Shaders, QStringLiteral("clr"), QString()};
    return {UpscaleWidget::Step::Shaders, QStringLiteral("set"), file};
}

QString pageStyleSheet()
{
    return QStringLiteral(
               "QWidget { background:#141414; color:#cccccc; font-family:%1; font-size:12px; }"
               "QLabel#lbl { color:#888888; font-size:12px; }"
               "QLabel#valBig { color:#00c8b4; font-size:22px; font-weight:bold; }"
               "QLabel#statusLbl { color:#00c8b4; font-size:11px; }"
               "QPushButton#modeBtn { background:#1e1e1e; border:1px solid #333333; border-radius:4px; color:#888888; "
               "font-size:12px; padding:6px 16px; min-height:32px; }"
               "QPushButton#modeBtn:checked { background:#00c8b4; border-color:#00c8b4; color:#000000; font-weight:bold; }"
               "QPushButton#modeBtn:hover:!checked { border-color:#00c8b4; color:#00c8b4; }"
               "QSlider::groove:horizontal { background:#2a2a2a; height:4px; border-radius:2px; }"
               "QSlider::handle:horizontal { background:#00c8b4; width:16px; height:16px; margin:-6px 0; border-radius:8px; }"
               "QSlider::sub-page:horizontal { background:#00c8b4; border-radius:2px; }"
               "QSlider { color:#444; }"
               "QPushButton#btnCmp { background:#1e1e1e; border:1px solid #555555; border-radius:4px; color:#aaaaaa; "
               "font-size:12px; padding:5px 14px; min-height:30px; }"
               "QPushButton#btnCmp:checked { background:#1a2a1a; border-color:#00c8b4; color:#00c8b4; }")
        .arg(QLatin1Char('\'') + PlatformDefaults::fontFamilies(QStringLiteral("Malgun Gothic")).join(QStringLiteral("', '"))
             + QLatin1Char('\''));
}

QLabel *rowLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("lbl"));
    // A fixed width keeps the controls of each row lined up after their labels.
    label->setFixedWidth(100);
    return label;
}

} // namespace

QString UpscaleWidget::defaultShaderFolder()
{
    // Converted to forward slashes so the appended "/shaders" matches the separator used in the
    // rest of the path.
    return QDir::fromNativeSeparators(QCoreApplication::applicationDirPath()) + QStringLiteral("/shaders");
}

QList<UpscaleWidget::Step> UpscaleWidget::modeSteps(UpscaleMode mode, int strength, const QString &shaderFolder)
{
    using namespace MpvProperty;
    // Strength is clamped to 1..4 before it scales scale-param1. For example, strength 3 gives 3 ×
    // 0.5 = 1.5 for RTX VSR and Lanczos, and 3 × 0.4 = 1.2 for FSR.
    const double level = std::clamp(strength, 1, 4);
    const QString hwdecAuto = QStringLiteral("auto");
    const QString hwdecSafe = QStringLiteral("auto-safe");
    const QString sharp = QStringLiteral("ewa_lanczossharp");
    switch (mode) {
    case UpscaleMode::Off:
        // OFF resets only sync, interpolation and the shader list. Hardware decoding and the
        // scaler stay as the last mode set them.
        return {propertyStep(VideoSync, QStringLiteral("audio")), flag(Interpolation, false), shaders({})};
    case UpscaleMode::RtxVsr:
        return {propertyStep(Hwdec, PlatformDefaults::hwdecName(QStringLiteral("d3d11va"))), propertyStep(Scale, sharp),
                propertyStep(ScaleParam1, QString::number(level * 0.5))};
    case UpscaleMode::Fsr:
        return {propertyStep(Hwdec, hwdecAuto), propertyStep(Scale, QStringLiteral("ewa_lanczos")),
                propertyStep(ScaleParam1, QString::number(level * 0.4))};
    case UpscaleMode::Lanczos:
        return {propertyStep(Hwdec, hwdecSafe), propertyStep(Scale, QStringLiteral("lanczos")),
                propertyStep(ScaleParam1, QString::number(level * 0.5)), shaders({})};
    case UpscaleMode::RealEsrgan:
        return {propertyStep(Hwdec, hwdecAuto), propertyStep(Scale, sharp),
                shaders(firstShader(shaderFolder, {QStringLiteral("realesrgan-x4plus.glsl")}))};
    case UpscaleMode::Rife:
        // Frame interpolation needs display-resample sync together with interpolation on;
        // oversample is the temporal scaler used for it.
        return {propertyStep(Hwdec, hwdecAuto), propertyStep(VideoSync, QStringLiteral("display-resample")),
                flag(Interpolation, true), propertyStep(Tscale, QStringLiteral("oversample")),
                shaders(firstShader(shaderFolder, {QStringLiteral("rife-v4.glsl")}))};
    case UpscaleMode::Anime4K: {
        const QString shader = firstShader(shaderFolder, kAnime4KShaders);
        QList<Step> steps{propertyStep(Hwdec, hwdecSafe), flag(Deband, false)};
        // With no Anime4K shader on disk, sharper built-in scalers stand in for it.
        if (shader.isEmpty()) {
            steps << propertyStep(Scale, sharp) << propertyStep(Cscale, sharp) << propertyStep(Dscale, QStringLiteral("mitchell"))
                  << flag(LinearDownscaling, false);
        }
        steps << shaders(shader);
        return steps;
    }
    }
    // Reached only for a value outside the enum. An empty list makes applyMode send nothing and
    // finish at once.
    return {};
}

QString UpscaleWidget::modeStatus(UpscaleMode mode, const QString &shaderFolder)
{
    switch (mode) {
    case UpscaleMode::RealEsrgan:
        return firstShader(shaderFolder, {QStringLiteral("realesrgan-x4plus.glsl")}).isEmpty()
            ? QStringLiteral("⚠️ 셋어 파일 없음 - 고화질 알고리즘 적용중")
            : QStringLiteral("✅ Real-ESRGAN 셋어 적용");
    case UpscaleMode::Rife:
        return QStringLiteral("✅ RIFE 프레임 보간 활성화");
    case UpscaleMode::Anime4K:
        return firstShader(shaderFolder, kAnime4KShaders).isEmpty() ? QStringLiteral("⚠️ 셔이더 없음 - 내장 애니메이션 모드")
                                                                     : QStringLiteral("✅ Anime4K 셔이더 적용");
    default:
        return {};
    }
}

UpscaleWidget::UpscaleWidget(MpvCore *core, QWidget *parent)
    : UpscaleWidget(core, parent, QString(), Timing{})
{
}

UpscaleWidget::UpscaleWidget(MpvCore *core, QWidget *parent, const QString &shaderFolder, const Timing &timing)
    : QWidget(parent)
    , core_(core)
    , shaderFolder_(shaderFolder.isEmpty() ? defaultShaderFolder() : shaderFolder)
    , timing_(timing)
{
    setStyleSheet(pageStyleSheet());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(0);

    // 1. Modes
    auto *modeRow = new QHBoxLayout;
    modeRow->setSpacing(8);
    modeRow->addWidget(rowLabel(QStringLiteral("업스케일 모드:"), this));
    auto *modeGroup = new QButtonGroup(this);
    modeGroup->setExclusive(true);
    for (int i = 0; i < kModeCount; ++i) {
        auto *button = new QPushButton(QString::fromUtf8(kModeTexts[i]), this);
        button->setObjectName(QStringLiteral("modeBtn"));
        button->setCheckable(true);
        // Only OFF starts checked, and the exclusive group keeps exactly one mode checked.
        button->setChecked(i == 0);
        if (i == int(UpscaleMode::Anime4K))
            button->setToolTip(QStringLiteral("애니메이션 전용 업스케일\nGLSL 셔이더 기반 선명도 향상"));
        modeGroup->addButton(button, i);
        modeButtons_ << button;
        modeRow->addWidget(button);
    }
    modeRow->addStretch();
    // idClicked comes from user clicks, not from programmatic checking.
    connect(modeGroup, &QButtonGroup::idClicked, this, [this](int id) { setMode(UpscaleMode(id)); });
    layout->addLayout(modeRow);
    layout->addSpacing(10);

    // 2. Strength
    auto *strengthRow = new QHBoxLayout;
    strengthRow->setSpacing(10);
    strengthRow->addWidget(rowLabel(QStringLiteral("화질 강도:"), this));
    const auto endLabel = [this](const QString &text) {
        auto *label = new QLabel(text, this);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet(QStringLiteral("color:#555; font-size:10px;"));
        label->setFixedWidth(44);
        return label;
    };
    strengthRow->addWidget(endLabel(QStringLiteral("1\n부드러움")));
    strengthSlider_ = new QSlider(Qt::Horizontal, this);
    strengthSlider_->setRange(1, 4);
    // Set before the valueChanged connection below, so it sends nothing to libmpv.
    strengthSlider_->setValue(3);
    strengthSlider_->setTickPosition(QSlider::TicksBelow);
    strengthSlider_->setTickInterval(1);
    connect(strengthSlider_, &QSlider::valueChanged, this, &UpscaleWidget::onSliderMoved);
    strengthRow->addWidget(strengthSlider_);
    strengthRow->addWidget(endLabel(QStringLiteral("4\n선명함")));
    strengthRow->addSpacing(12);
    strengthLabel_ = new QLabel(QStringLiteral("3"), this);
    strengthLabel_->setObjectName(QStringLiteral("valBig"));
    strengthLabel_->setFixedWidth(30);
    strengthLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    strengthRow->addWidget(strengthLabel_);

    // 3. Presets and the GPU
    auto *presetRow = new QHBoxLayout;
    presetRow->setSpacing(8);
    presetRow->addWidget(rowLabel(QStringLiteral("성능 프리셋:"), this));
    auto *presetGroup = new QButtonGroup(this);
    presetGroup->setExclusive(true);
    const QString presetStyle = QStringLiteral(
        "QPushButton{background:#1e1e1e;color:#888;border:1px solid #333;border-radius:4px;padding:4px 12px;font-size:11px;}"
        "QPushButton:checked{background:#00c8b4;color:#0e0e0e;border-color:#00c8b4;}"
        "QPushButton:hover{background:#2a2a2a;color:white;}");
    const QStringList presetTexts{QStringLiteral("품질 우선"), QStringLiteral("균형 (권장)"), QStringLiteral("속도 우선")};
    for (int i = 0; i < presetTexts.size(); ++i) {
        auto *button = new QPushButton(presetTexts.at(i), this);
        button->setCheckable(true);
        button->setChecked(i == 1);
        button->setStyleSheet(presetStyle);
        presetGroup->addButton(button, i);
        presetRow->addWidget(button);
    }
    connect(presetGroup, &QButtonGroup::idClicked, this, [this](int id) {
        // Preset ids 0, 1 and 2 map to strengths 4, 3 and 1; for example, the speed preset (id 2)
        // sets 1. setValue signals only when the value changes, and then onSliderMoved applies it.
        static constexpr int levels[] = {4, 3, 1};
        strengthSlider_->setValue(levels[std::clamp(id, 0, 2)]);
    });
    presetRow->addStretch();
    gpuLabel_ = new QLabel(this);
    gpuLabel_->setStyleSheet(QStringLiteral("color:#4fc3f7; font-size:10px;"));
    gpuLabel_->hide();
    presetRow->addWidget(gpuLabel_);

    // 4. Compare and status
    auto *compareRow = new QHBoxLayout;
    compareButton_ = new QPushButton(QStringLiteral("☰  원본/업스케일 비교 보기"), this);
    compareButton_->setObjectName(QStringLiteral("btnCmp"));
    compareButton_->setCheckable(true);
    // Off until asked for: it changes the picture.
    compareButton_->setChecked(false);
    compareButton_->setToolTip(QStringLiteral("화면 왼쪽은 원본(단순 확대), 오른쪽은 업스케일 결과를 나란히 보여줍니다.\n"
                                              "비교하는 동안 선형 업스케일링은 꺼집니다."));
    // Without an engine there is nothing to compare, so the button stays disabled.
    compareButton_->setEnabled(core_ != nullptr);
    connect(compareButton_, &QPushButton::toggled, this, &UpscaleWidget::toggleCompare);
    compareRow->addWidget(compareButton_);
    compareRow->addStretch();
    // The page starts at OFF: it says so, as the OFF button does.
    status_ = new QLabel(QStringLiteral("업스케일링 비활성"), this);
    status_->setObjectName(QStringLiteral("statusLbl"));
    status_->setStyleSheet(QStringLiteral("color:#555; font-size:11px;"));
    status_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    compareRow->addWidget(status_);
    layout->addLayout(compareRow);
    layout->addSpacing(10);

    // 5. Graphs
    auto *graphRow = new QHBoxLayout;
    graphRow->setSpacing(8);
    // Measured figures only: each graph reads "측정 불가" until its first.
    gpuGraph_ = new PerfGraph(QStringLiteral("GPU"), QStringLiteral("%"), this);
    vramGraph_ = new PerfGraph(QStringLiteral("VRAM"), QStringLiteral("GB"), this);
    fpsGraph_ = new PerfGraph(QStringLiteral("FPS"), QString(), this);
    gpuGraph_->setObjectName(QStringLiteral("gpuGraph"));
    vramGraph_->setObjectName(QStringLiteral("vramGraph"));
    fpsGraph_->setObjectName(QStringLiteral("fpsGraph"));
    for (PerfGraph *graph : {gpuGraph_, vramGraph_, fpsGraph_})
        graphRow->addWidget(graph);
    // The mode, what it does now and the measured figures come first, so
    // the tool panel shows them at the default window; the finer controls
    // of the mode follow and may scroll.
    layout->addLayout(graphRow);
    layout->addSpacing(10);
    layout->addLayout(strengthRow);
    layout->addSpacing(10);
    layout->addLayout(presetRow);
    layout->addStretch();

    // The figures are read while the page is shown: libmpv's frame rate and
    // drops, and the GPU's load and memory where the system tells them.
    gpuUsage_ = new GpuUsage(this);
    connect(gpuUsage_, &GpuUsage::sampled, this, &UpscaleWidget::onGpuReading);
    graphTimer_ = new QTimer(this);
    // The graph timer and GpuUsage use the same refresh interval, so the three graphs advance
    // together.
    graphTimer_->setInterval(timing_.graphRefreshMs);
    connect(graphTimer_, &QTimer::timeout, this, &UpscaleWidget::refreshGraphs);

    // The name arrives later; the page does not wait for it.
    detectGpuName(this, [this](const QString &name) { onGpuName(name); }, timing_.gpuQueryLimitMs);
}

void UpscaleWidget::onGpuName(const QString &name)
{
    // An empty name keeps the label hidden, but the signal is still sent, so listeners learn that
    // detection has ended.
    if (!name.isEmpty()) {
        gpuLabel_->setText(QStringLiteral("감지: ") + name);
        gpuLabel_->show();
    }
    Q_EMIT gpuNameKnown(name);
}

QString UpscaleWidget::statusText() const
{
    return status_->text();
}

void UpscaleWidget::send(const QStringList &command, const QString &name)
{
    // Each reply carries the round it was sent in. A reply from an earlier round, or one arriving
    // after the widget is gone, is dropped. The counter goes up before the call, so replies can
    // never take it below zero.
    const quint64 application = application_;
    ++awaited_;
    core_->commandAsync(command, [self = QPointer<UpscaleWidget>(this), application, name](bool accepted) {
        if (!self || application != self->application_)
            return; // a later application has begun
        // An empty name keeps a refusal out of the report; applyMode passes one for the comparison
        // shader's removal.
        if (!accepted && !name.isEmpty())
            self->refused_ << name;
        // While applyMode is still sending, the count can reach zero early. sending_ defers
        // finishing to the end of applyMode. For example, with three steps whose replies all come
        // after the loop, the third reply takes awaited_ from 1 to 0 and finishes the round.
        if (--self->awaited_ == 0 && !self->sending_)
            self->finishApplication();
    });
}

void UpscaleWidget::applyMode(bool withRowStatus)
{
    // Without an engine nothing is sent. The status keeps the click's text, and modeApplied is not
    // emitted.
    if (!core_)
        return;
    // A new round number makes any replies still pending from the previous round ignored, and
    // their count is dropped with them.
    ++application_;
    awaited_ = 0;
    refused_.clear();
    rowStatusWanted_ = withRowStatus;
    sending_ = true;
    for (const Step &step : modeSteps(mode_, strength_, shaderFolder_)) {
        if (step.kind == Step::Property)
            send({QLatin1String(MpvCommand::Set), step.name, step.value}, step.name);
        else
            send({QLatin1String(MpvCommand::ChangeList), QLatin1String(MpvProperty::GlslShaders), step.name, step.value},
                 QLatin1String(MpvProperty::GlslShaders));
    }
    // Removing before appending keeps the comparison shader listed once. That matters for modes
    // such as RTX VSR and FSR, which have no shader step and so leave the list as it was.
    if (compare_ && compareShaderReady_) {
        // A mode's shader list replaces the comparison's: it goes last again.
        send({QLatin1String(MpvCommand::ChangeList), QLatin1String(MpvProperty::GlslShaders), QStringLiteral("remove"),
              compareShaderPath()},
             QString());
        send({QLatin1String(MpvCommand::ChangeList), QLatin1String(MpvProperty::GlslShaders), QStringLiteral("append"),
              compareShaderPath()},
             QLatin1String(MpvProperty::GlslShaders));
    }
    sending_ = false;
    // If no reply is outstanding once all steps are out, for example because nothing was sent, the
    // round finishes here.
    if (awaited_ == 0)
        finishApplication();
}

void UpscaleWidget::finishApplication()
{
    if (!refused_.isEmpty()) {
        // A name can be refused more than once in a round (the shader list is touched by both the
        // mode and the comparison), so each is listed once.
        refused_.removeDuplicates();
        qWarning().noquote() << "[Upscale] libmpv가 거부한 설정:" << refused_.join(QStringLiteral(", "));
        status_->setText(QStringLiteral("⚠️ 적용되지 않은 설정: ") + refused_.join(QStringLiteral(", ")));
        status_->setStyleSheet(QStringLiteral("color:#e15b52; font-size:11px;"));
    } else if (rowStatusWanted_) {
        const QString text = modeStatus(mode_, shaderFolder_);
        if (!text.isEmpty()) {
            status_->setText(text);
            status_->setStyleSheet(QStringLiteral("color:#00c8b4; font-size:11px;"));
        }
    }
    // Emitted at the end of every round that completes, including rounds with refusals.
    Q_EMIT modeApplied();
}

void UpscaleWidget::setMode(UpscaleMode m)
{
    mode_ = m;
    // The click's own text; a refusal replaces it once libmpv has answered.
    const int index = int(m);
    if (index == 0) {
        status_->setText(QStringLiteral("업스케일링 비활성"));
        status_->setStyleSheet(QStringLiteral("color:#555; font-size:11px;"));
    } else {
        // Indices 1 to 3 reuse the button text; for example, index 2 reads "AMD FSR" followed by
        // the suffix. Higher modes get the suffix alone until a status arrives after the round.
        status_->setText(index <= 3 ? QString::fromUtf8(kModeTexts[index]) + QStringLiteral(" 활성화됨")
                                    : QStringLiteral("활성화됨"));
        status_->setStyleSheet(QStringLiteral("color:#00c8b4; font-size:11px;"));
    }
    // Applied after the status is set, so a refusal reported at the end of the round replaces the
    // click's text.
    applyMode(false);
    Q_EMIT modeChanged(m);
}

void UpscaleWidget::onSliderMoved(int value)
{
    strengthLabel_->setText(QString::number(value));
    setStrength(value);
}

void UpscaleWidget::setStrength(int level)
{
    // Stored even under OFF, where nothing is sent. modeSteps reads strength_ the next time a mode
    // is applied.
    strength_ = std::clamp(level, 1, 4);
    if (mode_ != UpscaleMode::Off)
        applyMode(true);
}

// --- Comparison -------------------------------------------------------------

QByteArray UpscaleWidget::compareShader()
{
    // At the point where the picture has been scaled to the window, the left
    // half shows the source picture sampled as it is (bilinear), the right
    // half the scaled one, with a one-pixel divider in the accent colour.
    return QByteArrayLiteral("//!HOOK SCALED\n"
                             "//!BIND HOOKED\n"
                             "//!BIND MAIN\n"
                             "//!DESC Quenlark compare: original | upscaled\n"
                             "vec4 hook()\n"
                             "{\n"
                             "    vec2 pos = HOOKED_pos;\n"
                             "    if (abs(pos.x - 0.5) * HOOKED_size.x < 1.0)\n"
                             "        return vec4(0.0, 0.831, 0.706, 1.0);\n"
                             "    if (pos.x < 0.5)\n"
                             "        return MAIN_tex(pos);\n"
                             "    return HOOKED_tex(pos);\n"
                             "}\n");
}

QString UpscaleWidget::compareShaderPath()
{
    // The cache location is per application and the file name is fixed, so each widget writes and
    // lists the same file.
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/compare-split.glsl");
}

void UpscaleWidget::putCompareShader()
{
    // Once the file is known to be written, enabling comparison only appends it to the shader
    // list.
    if (compareShaderReady_) {
        send({QLatin1String(MpvCommand::ChangeList), QLatin1String(MpvProperty::GlslShaders), QStringLiteral("append"),
              compareShaderPath()},
             QLatin1String(MpvProperty::GlslShaders));
        return;
    }
    // Written once, off the GUI thread; libmpv reads shaders from files only.
    const QString path = compareShaderPath();
    // The watcher is a child of this widget, so its finished handler cannot run after the widget
    // is destroyed.
    auto *watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher] {
        watcher->deleteLater();
        if (!watcher->result()) {
            status_->setText(QStringLiteral("⚠️ 비교 보기를 켤 수 없습니다: 캐시 폴더에 쓸 수 없습니다"));
            status_->setStyleSheet(QStringLiteral("color:#e15b52; font-size:11px;"));
            // Unchecking emits toggled(false), which runs toggleCompare(false). That restores the
            // upscaling properties and removes the shader from the list.
            compareButton_->setChecked(false);
            return;
        }
        compareShaderReady_ = true;
        // Comparison may have been switched off while the file was being written; then nothing is
        // appended. The recursive call takes the branch above, because the file is now marked
        // ready.
        if (compare_ && core_)
            putCompareShader();
    });
    watcher->setFuture(QtConcurrent::run([path] {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QSaveFile file(path);
        // QSaveFile writes to a temporary file and renames it on commit, so the path never holds a
        // partly written shader. Any failing step yields false.
        return file.open(QIODevice::WriteOnly) && file.write(compareShader()) >= 0 && file.commit();
    }));
}

void UpscaleWidget::toggleCompare(bool on)
{
    // Toggling to the current state does nothing, so repeated signals do not save or restore
    // twice.
    if (compare_ == on)
        return;
    compare_ = on;
    Q_EMIT compareToggled(on);
    if (!core_)
        return;
    const QString linear = QStringLiteral("linear-upscaling");
    const QString sigmoid = QStringLiteral("sigmoid-upscaling");
    if (on) {
        // The original half is the source as it is, not linear light: the
        // upscaled half is made the same way while they are compared.
        core_->propertiesAsync({"linear-upscaling", "sigmoid-upscaling"},
                               [self = QPointer<UpscaleWidget>(this)](const QVariantList &values) {
                                   // A reply that arrives after comparison has ended is dropped,
                                   // and the values read are not stored.
                                   if (!self || !self->compare_)
                                       return;
                                   self->linearBefore_ = values.value(0);
                                   self->sigmoidBefore_ = values.value(1);
                               });
        core_->setProperty(linear, false);
        core_->setProperty(sigmoid, false);
        putCompareShader();
        return;
    }
    // Leaving comparison removes the shader right away and restores only the values that were
    // actually read. Both are then cleared, so the next comparison reads them again.
    core_->command({QLatin1String(MpvCommand::ChangeList), QLatin1String(MpvProperty::GlslShaders),
                    QStringLiteral("remove"), compareShaderPath()});
    if (linearBefore_.isValid())
        core_->setProperty(linear, linearBefore_);
    if (sigmoidBefore_.isValid())
        core_->setProperty(sigmoid, sigmoidBefore_);
    linearBefore_ = {};
    sigmoidBefore_ = {};
}

// --- Graphs -----------------------------------------------------------------

void UpscaleWidget::setGpu(const GpuUsage::Gpu &gpu)
{
    gpu_ = gpu;
    // The optional GPU replaces any automatic choice. Sampling restarts now only while the page is
    // shown; otherwise showEvent starts it.
    if (isVisible())
        startSampling();
}

void UpscaleWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Sampling runs only between show and hide, so a hidden page polls neither the GPU nor libmpv.
    startSampling();
}

void UpscaleWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    gpuUsage_->stop();
    graphTimer_->stop();
}

void UpscaleWidget::startSampling()
{
    GpuUsage::Gpu gpu;
    // The GPU is chosen in this order: one set through setGpu, then the engine's render
    // environment, then a software-rasterizer marker when there is no engine.
    if (gpu_) {
        gpu = *gpu_;
    } else if (core_) {
        const RenderEnv env = core_->renderEnvironment();
        gpu = {env.glVendor, env.glRenderer, env.softwareRasterizer};
    } else {
        gpu.softwareRasterizer = true; // no engine, no GPU of ours
    }
    gpuUsage_->start(gpu, timing_.graphRefreshMs);
    graphTimer_->start();
    // One immediate read, so the frame-rate graph does not wait a full interval for its first
    // figure.
    refreshGraphs();
}

void UpscaleWidget::onGpuReading(const GpuUsage::Reading &reading)
{
    if (reading.busyPercent) {
        gpuGraph_->setValue(*reading.busyPercent);
        // The text is rounded to a whole percent, for example 37.6 gives "38%", while the graph
        // keeps the exact value.
        gpuGraph_->setValueText(QStringLiteral("%1%").arg(qRound(*reading.busyPercent)));
        gpuGraph_->pushSample(*reading.busyPercent);
    } else {
        gpuGraph_->setUnavailable();
    }
    if (reading.vramUsedBytes) {
        // Bytes to GiB. For example, 3221225472 bytes is 3 × 1024³, which shows as "3.0GB".
        const double gib = double(*reading.vramUsedBytes) / (1024.0 * 1024.0 * 1024.0);
        vramGraph_->setValue(gib);
        QString text = QStringLiteral("%1GB").arg(gib, 0, 'f', 1);
        // A total of zero or an unknown total would give no scale, so the line is pushed only with
        // a positive total.
        if (reading.vramTotalBytes && *reading.vramTotalBytes > 0) {
            text += QStringLiteral(" / %1GB").arg(double(*reading.vramTotalBytes) / (1024.0 * 1024.0 * 1024.0), 0, 'f', 1);
            vramGraph_->setValueText(text);
            // The line is the used share of the total; for example, 3 GiB of 8 GiB pushes 37.5.
            vramGraph_->pushSample(100.0 * double(*reading.vramUsedBytes) / double(*reading.vramTotalBytes));
        } else {
            // Without the total there is no scale for a line.
            vramGraph_->setValueText(text);
        }
    } else {
        vramGraph_->setUnavailable();
    }
}

void UpscaleWidget::refreshGraphs()
{
    // Only one frame-rate read is outstanding at a time; timer ticks while a reply is pending are
    // skipped.
    if (!core_ || !core_->isInitialized() || fpsReading_)
        return;
    fpsReading_ = true;
    // Read without waiting: libmpv may be busy opening a file or changing
    // its decoder.
    core_->propertiesAsync({MpvProperty::EstimatedVfFps, MpvProperty::FrameDropCount},
                           [self = QPointer<UpscaleWidget>(this)](const QVariantList &values) {
                               if (!self)
                                   return;
                               // Cleared before the checks, so a failed read does not block the
                               // next one.
                               self->fpsReading_ = false;
                               bool ok = false;
                               const double fps = values.value(0).toDouble(&ok);
                               // A value that is not a number, or a rate of zero or below, marks
                               // the graph unavailable.
                               if (!ok || fps <= 0) {
                                   self->fpsGraph_->setUnavailable();
                                   return;
                               }
                               const qint64 drops = values.value(1).toLongLong();
                               // libmpv's own figures: the filtered frame rate and the frames dropped.
                               self->fpsGraph_->setValue(fps);
                               self->fpsGraph_->setValueText(
                                   QStringLiteral("%1 / 드롭 %2").arg(fps, 0, 'f', 1).arg(drops));
                               // The line treats 60 fps as 100. For example, 30 fps pushes 50.
                               self->fpsGraph_->pushSample(fps / 60.0 * 100.0);
                           });
}
