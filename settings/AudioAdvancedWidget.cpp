/*
 * Builds the two-tab advanced audio page and drives two labelled segments of the engine's audio
 * filter chain. The first is room correction: a gain trim, then a convolution with an
 * impulse-response WAV file. The second is a list of plug-in files turned into filters.
 * loadSettings runs once from the constructor, and while it runs `loading_` stops writes and
 * re-application; after that, each edit writes all four keys back through saveSettings. Room
 * correction goes through applyRoomCorrection, which checks the file's RIFF/WAVE header before
 * handing the graph to FilterChain. A refusal comes back through onSegmentFailed to showRoomError,
 * which also unticks the box; convolutionChanged reports each switch on or off.
 */
#include "settings/AudioAdvancedWidget.h"

#include "base/FilterGraph.h"
#include "base/SettingsStores.h"
#include "engine/FilterChain.h"
#include "engine/MpvCore.h"
#include "kit/DialogParent.h"
#include "kit/ScrollingPage.h"
#include "kit/Theme.h"
#include "platform/AudioPlugins.h"
#include "settings/SettingsStyle.h"
#include "base/StoredNumber.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QtMath>

#include <cmath>

namespace {

// Keys under one settings group; saveSettings writes all four together on every call.
const QString kIrPathKey = QStringLiteral("audio_advanced/ir_path");
const QString kGainKey = QStringLiteral("audio_advanced/gain_db");
const QString kPluginsKey = QStringLiteral("audio_advanced/vst_plugins");
const QString kConvEnabledKey = QStringLiteral("audio_advanced/conv_enabled");

// Shown when room correction is asked for without a chosen IR file, and also when there is no
// engine core.
const QString kNoIrFile = QStringLiteral("오류: IR 파일이 선택되지 않았습니다.");

// Sets the dynamic "ready" property that the style sheet selects on. Unpolish then polish makes
// the style match the property selector again, which a property change alone does not do.
void setReady(QLabel *label, bool ready)
{
    label->setProperty("ready", ready);
    label->style()->unpolish(label);
    label->style()->polish(label);
}

// Adds a plus sign only for positive values: 3 gives "+3", 0 gives "0", and -3 gives "-3", with
// the minus from QString::number.
QString signedDb(int db)
{
    return (db > 0 ? QStringLiteral("+") : QString()) + QString::number(db);
}

} // namespace

// The failure signal is connected before loadSettings, so a refusal of a restored room segment
// (loadSettings may tick the box) is already shown. With a null core the page still builds; each
// method that touches the engine checks `core_` first.
AudioAdvancedWidget::AudioAdvancedWidget(MpvCore *core, QWidget *parent)
    : QWidget(parent)
    , core_(core)
    , settings_(SettingsStores::player())
{
    setStyleSheet(settingsStyleSheet());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *tabs = new QTabWidget(this);
    tabs->setDocumentMode(true);
    tabs->addTab(buildRoomTab(), QStringLiteral("룸 코렉션"));
    tabs->addTab(buildPluginTab(), AudioPlugins::tabTitle());
    layout->addWidget(tabs);

    if (core_) {
        connect(core_->audioFilters(), &FilterChain::segmentFailed, this, &AudioAdvancedWidget::onSegmentFailed);
    }
    loadSettings();
}

QWidget *AudioAdvancedWidget::buildRoomTab()
{
    // The tool panel can be low: the tab scrolls rather than squeezing.
    auto *page = new QWidget(this);
    QWidget *tab = scrollingPageContent(page);
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    // The file and its switch beside the gain and the status that tells
    // whether the correction runs: all in view in a low tool panel. The
    // description comes last.
    auto *columns = new QHBoxLayout;
    columns->setSpacing(10);
    auto *irGroup = new QGroupBox(QStringLiteral("임펄스 응답 (IR) 파일"), tab);
    auto *irLayout = new QVBoxLayout(irGroup);
    irLayout->setSpacing(6);
    auto *pathRow = new QHBoxLayout;
    irPathLabel_ = new QLabel(QStringLiteral("파일을 선택하세요..."), irGroup);
    irPathLabel_->setObjectName(QStringLiteral("settingsPath"));
    irPathLabel_->setProperty("ready", false);
    irPathLabel_->setWordWrap(false);
    pathRow->addWidget(irPathLabel_, 1);
    browseButton_ = new QPushButton(QStringLiteral("찾아보기..."), irGroup);
    browseButton_->setFocusPolicy(Qt::NoFocus);
    browseButton_->setFixedWidth(96);
    connect(browseButton_, &QPushButton::clicked, this, &AudioAdvancedWidget::onBrowseIrFile);
    pathRow->addWidget(browseButton_);
    irLayout->addLayout(pathRow);
    convCheck_ = new QCheckBox(QStringLiteral("컨볼루션 룸 코렉션 활성화"), irGroup);
    // Stays disabled until showIrFile runs, so the box cannot be ticked before a file is known.
    convCheck_->setEnabled(false);
    connect(convCheck_, &QCheckBox::toggled, this, &AudioAdvancedWidget::onConvolutionToggled);
    irLayout->addWidget(convCheck_);
    columns->addWidget(irGroup, 3, Qt::AlignTop);
    auto *gainColumn = new QVBoxLayout;
    gainColumn->setSpacing(6);

    auto *gainGroup = new QGroupBox(QStringLiteral("출력 게인 보정"), tab);
    auto *gainLayout = new QHBoxLayout(gainGroup);
    gainLayout->setSpacing(8);
    auto *gainCaption = new QLabel(QStringLiteral("게인:"), gainGroup);
    gainCaption->setFixedWidth(36);
    gainLayout->addWidget(gainCaption);
    gainSlider_ = new QSlider(Qt::Horizontal, gainGroup);
    gainSlider_->setObjectName(QStringLiteral("roomGain"));
    // The range of -12 to 12 dB matches the clamps in linearGain and loadSettings.
    gainSlider_->setRange(-12, 12);
    gainSlider_->setValue(0);
    gainSlider_->setTickInterval(3);
    connect(gainSlider_, &QSlider::valueChanged, this, &AudioAdvancedWidget::onGainChanged);
    gainLayout->addWidget(gainSlider_, 1);
    gainLabel_ = new QLabel(QStringLiteral("0 dB"), gainGroup);
    gainLabel_->setFixedWidth(48);
    gainLabel_->setStyleSheet(
        QStringLiteral("color:%1; font-family:Consolas; font-weight:700; background:transparent;").arg(Theme::Accent));
    gainLayout->addWidget(gainLabel_);
    gainColumn->addWidget(gainGroup);

    roomStatus_ = new QLabel(QStringLiteral("비활성"), tab);
    roomStatus_->setObjectName(QStringLiteral("settingsStatusMuted"));
    roomStatus_->setStyleSheet(QStringLiteral("padding:4px 0;"));
    roomStatus_->setWordWrap(true);
    gainColumn->addWidget(roomStatus_);
    gainColumn->addStretch();
    columns->addLayout(gainColumn, 2);
    layout->addLayout(columns);

    auto *description = new QLabel(QStringLiteral("REW(Room EQ Wizard) 등에서 생성한 임펄스 응답(IR) WAV 파일을 로드하여\n"
                                                  "실내 음향 특성을 보정합니다. 스테레오 또는 모노 IR 파일을 지원합니다."),
                                   tab);
    description->setObjectName(QStringLiteral("settingsDescription"));
    description->setWordWrap(true);
    layout->addWidget(description);
    layout->addStretch();
    return page;
}

QWidget *AudioAdvancedWidget::buildPluginTab()
{
    // The tool panel can be low: the tab scrolls rather than squeezing.
    auto *page = new QWidget(this);
    QWidget *tab = scrollingPageContent(page);
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    // Adding, removing and applying, and the status that tells how the
    // chain went, come first; the list takes the rest and the description
    // comes last.
    auto *buttons = new QHBoxLayout;
    addButton_ = new QPushButton(QStringLiteral("+ 플러그인 추가"), tab);
    addButton_->setFocusPolicy(Qt::NoFocus);
    removeButton_ = new QPushButton(QStringLiteral("- 제거"), tab);
    removeButton_->setFocusPolicy(Qt::NoFocus);
    // Enabled only by the currentItemChanged handler below, once an item is current.
    removeButton_->setEnabled(false);
    buttons->addWidget(addButton_);
    buttons->addWidget(removeButton_);
    buttons->addStretch();
    chainCheck_ = new QCheckBox(AudioPlugins::chainCheckText(), tab);
    chainCheck_->setObjectName(QStringLiteral("pluginChainCheck"));
    buttons->addWidget(chainCheck_);
    auto *apply = new QPushButton(QStringLiteral("지금 적용"), tab);
    apply->setObjectName(QStringLiteral("vstApplyButton"));
    apply->setFocusPolicy(Qt::NoFocus);
    apply->setStyleSheet(QStringLiteral("QPushButton#vstApplyButton { background:%1; color:%2; border-color:%2; font-weight:700; }"
                                        "QPushButton#vstApplyButton:hover { background:%3; color:%4; }")
                             .arg(Theme::AccentDeep, Theme::Accent, Theme::Line, Theme::Text));
    connect(apply, &QPushButton::clicked, this, &AudioAdvancedWidget::applyVstChain);
    buttons->addWidget(apply);
    layout->addLayout(buttons);

    pluginStatus_ = new QLabel(QStringLiteral("플러그인 적용: MPV af 체인을 통해 실시간 처리됩니다. 재생 중 적용 시 잠시 끊길 수 있습니다."), tab);
    pluginStatus_->setObjectName(QStringLiteral("settingsStatusMuted"));
    pluginStatus_->setStyleSheet(QStringLiteral("font-size:10px;"));
    pluginStatus_->setWordWrap(true);
    layout->addWidget(pluginStatus_);

    auto *group = new QGroupBox(AudioPlugins::listTitle(), tab);
    auto *groupLayout = new QVBoxLayout(group);
    pluginList_ = new QListWidget(group);
    pluginList_->setMinimumHeight(120);
    pluginList_->setUniformItemSizes(true);
    groupLayout->addWidget(pluginList_);
    layout->addWidget(group);
    connect(addButton_, &QPushButton::clicked, this, &AudioAdvancedWidget::onAddPlugin);
    connect(removeButton_, &QPushButton::clicked, this, &AudioAdvancedWidget::onRemovePlugin);
    // Any change of the current item updates the button, including the change to none after the
    // last item is removed.
    connect(pluginList_, &QListWidget::currentItemChanged, this,
            [this](QListWidgetItem *current) { removeButton_->setEnabled(current != nullptr); });

    auto *description = new QLabel(AudioPlugins::description(), tab);
    description->setObjectName(QStringLiteral("settingsDescription"));
    description->setWordWrap(true);
    layout->addWidget(description);
    layout->addStretch();
    return page;
}

QString AudioAdvancedWidget::linearGain(int gainDb)
{
    // Values outside -12 to 12 are clamped first. For example, -6 gives 10^-0.3 = "0.5012", 12
    // gives "3.9811", and 20 is taken as 12.
    return QString::number(std::pow(10.0, std::clamp(gainDb, -12, 12) / 20.0), 'f', 4);
}

// The labels room_in and room_ir carry the trimmed input and the file read by amovie into afir's
// two inputs. The path is made absolute and passed through FilterGraph::graphValue before it goes
// into the graph.
QString AudioAdvancedWidget::roomGraph(const QString &irPath, int gainDb)
{
    // libavfilter 5.1 has no "aconvolve": the impulse response is read by
    // "amovie" as the second input of "afir", normalised to unit gain at DC
    // so that only the trim changes the level (a peak normalisation would
    // raise the level of an impulse response resampled to the file's rate).
    // libavfilter converts rate and layout between the two as needed.
    return QStringLiteral("volume=%1[room_in];amovie=filename=%2[room_ir];[room_in][room_ir]afir=gtype=dc")
        .arg(linearGain(gainDb), FilterGraph::graphValue(QFileInfo(irPath).absoluteFilePath()));
}

// Switches between the Active and Muted object names that the style sheet keys on, then
// re-polishes, as setReady does. Each call's style string replaces the previous one, so the next
// success drops the Danger colour of an earlier error.
void AudioAdvancedWidget::setStatus(QLabel *label, const QString &text, bool active, const QString &style)
{
    label->setText(text);
    label->setObjectName(active ? QStringLiteral("settingsStatusActive") : QStringLiteral("settingsStatusMuted"));
    label->setStyleSheet(style);
    label->style()->unpolish(label);
    label->style()->polish(label);
}

void AudioAdvancedWidget::showRoomError(const QString &message)
{
    setStatus(roomStatus_, message, false, QStringLiteral("font-size:11px; color:%1;").arg(Theme::Danger));
    if (convCheck_->isChecked()) {
        // The error stays on screen: the box goes off without the off
        // branch's own status text.
        const QSignalBlocker block(convCheck_);
        // The blocker keeps toggled from running onConvolutionToggled(false), whose own status
        // text would overwrite the error. The segment removal and the signal are therefore done
        // here instead.
        convCheck_->setChecked(false);
        if (core_)
            core_->audioFilters()->removeSegment(FilterChain::RoomLabel);
        Q_EMIT convolutionChanged(false, QString());
    }
}

// Goes straight to applyRoomCorrection and waits for the engine's answer; on success the check box
// is left as it is.
void AudioAdvancedWidget::applyConvolution()
{
    if (core_ && !irPath_.isEmpty()) {
        applyRoomCorrection(true);
        return;
    }
    showRoomError(kNoIrFile);
}

// Runs the off branch directly, without touching the check box.
void AudioAdvancedWidget::disableConvolution()
{
    if (core_)
        onConvolutionToggled(false);
}

void AudioAdvancedWidget::applyRoomCorrection(bool waitForAnswer)
{
    // Returns silently with no engine or no file; the callers that need a message for this case
    // check it first.
    if (!core_ || irPath_.isEmpty())
        return;
    const QFileInfo ir(irPath_);
    QFile file(irPath_);
    // isFile rejects missing paths and directories before open is tried.
    if (!ir.isFile() || !file.open(QIODevice::ReadOnly)) {
        showRoomError(QStringLiteral("오류: IR 파일을 읽을 수 없습니다: %1").arg(ir.fileName()));
        return;
    }
    // libmpv disables a graph whose input cannot be read only once it runs,
    // without saying so to its caller: the file is checked here first.
    const QByteArray header = file.read(12);
    // Bytes 0–3 must read "RIFF" and bytes 8–11 "WAVE". A file shorter than 12 bytes fails,
    // because mid returns fewer than four bytes.
    if (!header.startsWith("RIFF") || header.mid(8, 4) != "WAVE") {
        showRoomError(QStringLiteral("오류: WAV 형식의 IR 파일이 아닙니다: %1").arg(ir.fileName()));
        return;
    }
    // FilterGraph::lavfi builds the segment text from this one-element graph list.
    const QString filter = FilterGraph::lavfi({roomGraph(irPath_, gainDb_)});
    FilterChain *chain = core_->audioFilters();
    if (waitForAnswer) {
        // setSegment waits for libmpv; on false no status or signal is set here.
        if (!chain->setSegment(FilterChain::RoomLabel, filter))
            return; // onSegmentFailed has shown why
    } else {
        // A dragged gain slider: libmpv's answer comes later, a refusal
        // through onSegmentFailed.
        chain->setSegmentSoon(FilterChain::RoomLabel, filter);
    }
    // The status shows the file name and the signed gain, e.g. "room.wav (+3 dB)". On the
    // non-waiting path it shows as active before libmpv answers, and a later refusal replaces it
    // through onSegmentFailed.
    setStatus(roomStatus_, QStringLiteral("활성화: %1 (%2 dB)").arg(ir.fileName(), signedDb(gainDb_)), true,
              QStringLiteral("font-size:11px;"));
    Q_EMIT convolutionChanged(true, irPath_);
}

// Only the room and plugin labels are handled; other segments' failures are ignored here. The
// engine's message is not shown.
void AudioAdvancedWidget::onSegmentFailed(const QString &label, const QString &)
{
    if (label == FilterChain::RoomLabel) {
        showRoomError(QStringLiteral("오류: 룸 코렉션 필터를 적용할 수 없습니다. IR 파일(WAV)을 확인해 주세요."));
    } else if (label == FilterChain::PluginsLabel) {
        setStatus(pluginStatus_, QStringLiteral("오류: 플러그인 체인을 적용할 수 없습니다. 플러그인을 확인해 주세요."),
                  false, QStringLiteral("font-size:10px; color:%1;").arg(Theme::Danger));
    }
}

void AudioAdvancedWidget::onBrowseIrFile()
{
    const QString path = QFileDialog::getOpenFileName(dialogParent(this), QStringLiteral("임펄스 응답 (IR) 파일 선택"), QString(),
                                                      QStringLiteral("WAV 파일 (*.wav);;모든 파일 (*)"));
    // A cancelled dialog returns an empty string, and nothing changes.
    if (!path.isEmpty())
        chooseIrFile(path);
}

// Only the file name is shown; the full path goes in the tooltip. Enabling the check box here is
// what lets the user tick it.
void AudioAdvancedWidget::showIrFile()
{
    irPathLabel_->setText(QFileInfo(irPath_).fileName());
    irPathLabel_->setToolTip(irPath_);
    setReady(irPathLabel_, true);
    convCheck_->setEnabled(true);
}

void AudioAdvancedWidget::chooseIrFile(const QString &path)
{
    // An active room correction keeps the previous file until applied again.
    irPath_ = path;
    showIrFile();
    saveSettings();
}

void AudioAdvancedWidget::onConvolutionToggled(bool on)
{
    if (on) {
        // When reached from a ticked box, the box is still checked here, so showRoomError unticks
        // it silently and emits convolutionChanged(false).
        if (!core_ || irPath_.isEmpty()) {
            showRoomError(kNoIrFile);
            return;
        }
        // A failure inside applyRoomCorrection unticks the box through showRoomError.
        applyRoomCorrection(true);
        return;
    }
    // Without an engine, unticking leaves the status and signal as they were.
    if (!core_)
        return;
    core_->audioFilters()->removeSegment(FilterChain::RoomLabel);
    setStatus(roomStatus_, QStringLiteral("컨볼루션 비활성화됨"), false, QStringLiteral("font-size:11px;"));
    Q_EMIT convolutionChanged(false, QString());
}

void AudioAdvancedWidget::onGainChanged(int val)
{
    // The value and label update even while loading, so loadSettings can show the stored gain
    // through this method.
    gainDb_ = val;
    gainLabel_->setText(signedDb(val) + QStringLiteral(" dB"));
    // While loading, the gain is neither re-applied nor saved.
    if (loading_)
        return;
    // Each slider step re-applies with setSegmentSoon rather than waiting for libmpv's answer.
    if (convCheck_->isChecked())
        applyRoomCorrection(false);
    saveSettings();
}

void AudioAdvancedWidget::onAddPlugin()
{
    const QString path =
        QFileDialog::getOpenFileName(dialogParent(this), AudioPlugins::dialogCaption(), QString(), AudioPlugins::dialogFilter());
    if (!path.isEmpty())
        addPlugin(path);
}

void AudioAdvancedWidget::addPlugin(const QString &path)
{
    // The path is added as given, with no duplicate check. It takes effect only when applyVstChain
    // runs.
    pluginList_->addItem(path);
    saveSettings();
}

void AudioAdvancedWidget::onRemovePlugin()
{
    if (QListWidgetItem *item = pluginList_->currentItem()) {
        // takeItem gives up the list's ownership of the item, so delete frees it.
        delete pluginList_->takeItem(pluginList_->row(item));
        saveSettings();
    }
}

void AudioAdvancedWidget::applyVstChain()
{
    if (!core_)
        return;
    FilterChain *chain = core_->audioFilters();
    // A disabled chain or an empty list removes the plugins segment rather than leaving the old
    // one in place.
    if (!chainCheck_->isChecked() || pluginList_->count() == 0) {
        chain->removeSegment(FilterChain::PluginsLabel);
        setStatus(pluginStatus_, AudioPlugins::chainOffText(), false, QStringLiteral("font-size:10px;"));
        return;
    }
    QStringList entries;
    for (int i = 0; i < pluginList_->count(); ++i) {
        // Paths for which filterFor returns nothing are skipped. With three paths and one
        // unusable, two entries are applied and the status counts 2.
        const QString filter = AudioPlugins::filterFor(pluginList_->item(i)->text());
        if (!filter.isEmpty())
            entries << filter;
    }
    if (entries.isEmpty()) {
        setStatus(pluginStatus_, QStringLiteral("적용 가능한 플러그인이 없습니다."), false,
                  QStringLiteral("font-size:10px;"));
        return;
    }
    if (!chain->setSegment(FilterChain::PluginsLabel, FilterGraph::lavfi(entries)))
        return; // onSegmentFailed has shown why
    setStatus(pluginStatus_, AudioPlugins::chainAppliedText().arg(entries.size()), true,
              QStringLiteral("font-size:10px;"));
}

void AudioAdvancedWidget::saveSettings()
{
    // Keeps the stored values from being overwritten while loadSettings is still showing them.
    if (loading_)
        return;
    settings_.setValue(kIrPathKey, irPath_);
    settings_.setValue(kGainKey, gainDb_);
    settings_.setValue(kConvEnabledKey, convCheck_->isChecked());
    QStringList plugins;
    for (int i = 0; i < pluginList_->count(); ++i)
        plugins << pluginList_->item(i)->text();
    settings_.setValue(kPluginsKey, plugins);
}

void AudioAdvancedWidget::loadSettings()
{
    // Nothing is written back while the stored values are shown.
    loading_ = true;
    irPath_ = settings_.value(kIrPathKey).toString();
    // The stored gain is clamped to the slider's range, so a stored 20 shows as 12.
    gainDb_ = std::clamp(StoredNumber::read(settings_, kGainKey, 0), -12, 12);
    // A stored path whose file is missing leaves the label and disabled box as built, though
    // `irPath_` keeps the path and later saves write it back.
    const bool irExists = !irPath_.isEmpty() && QFileInfo::exists(irPath_);
    if (irExists)
        showIrFile();
    // setValue emits nothing when the value is already 0, so onGainChanged is also called directly
    // to update the label.
    gainSlider_->setValue(gainDb_);
    onGainChanged(gainDb_);
    // Clearing first keeps a repeated loadSettings call from duplicating the list.
    pluginList_->clear();
    pluginList_->addItems(settings_.value(kPluginsKey).toStringList());
    // `loading_` is cleared before the box is ticked, so the toggled signal runs
    // onConvolutionToggled and applies the stored correction.
    loading_ = false;
    // The engine's filter chain keeps the segment across its own start, so
    // one application is enough.
    if (settings_.value(kConvEnabledKey, false).toBool() && irExists)
        convCheck_->setChecked(true);
}
