/*
 * Runs the 3D LUT calibration and target colourspace page: a chosen file is checked off the GUI
 * thread by LutFile::check, shown when it passes, and checked again when the box is ticked before
 * it goes into the engine's video filter chain as the LUT segment. A colourspace preset sets
 * libmpv's target primaries and transfer, or only the colourspace hint. checkThen runs every
 * check, and the counters chooseChecks_ and applyChecks_ drop answers that a later check has
 * overtaken. Path, tick and preset index are saved after each change and read back at
 * construction. A filter chain refusal unticks the box and is shown on the picture too.
 */
#include "settings/VideoAdvancedWidget.h"

#include "base/FilterGraph.h"
#include "base/SettingsStores.h"
#include "engine/FilterChain.h"
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "kit/DialogParent.h"
#include "kit/Theme.h"
#include "settings/LutFile.h"
#include "settings/SettingsStyle.h"
#include "base/StoredNumber.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStyle>
#include <QVBoxLayout>

namespace {

// Keys in the player settings store; the colourspace is kept as an index into kPresets, so
// reordering the presets changes what a stored index means.
const QString kLutPathKey = QStringLiteral("video_advanced/lut_path");
const QString kColorspaceKey = QStringLiteral("video_advanced/colorspace_idx");
const QString kLutEnabledKey = QStringLiteral("video_advanced/lut_enabled");

struct Preset
{
    const char *text;
    // trc is nullptr exactly when prim is, and then it is never read.
    const char *prim; // nullptr: the preset sets the hint flag instead
    const char *trc;
};

// Index 0 is the default loadSettings falls back to when nothing is stored.
constexpr Preset kPresets[] = {
    {"자동 (권장)", nullptr, nullptr},
    {"BT.709 SDR (일반 모니터)", "bt.709", "bt.1886"},
    {"BT.2020 HDR (HDR 모니터)", "bt.2020", "pq"},
    {"DCI-P3 (영화관/전문가)", "dci-p3", "gamma2.6"},
    {"sRGB (웹/일반)", "bt.709", "srgb"},
};

} // namespace

VideoAdvancedWidget::VideoAdvancedWidget(MpvCore *core, QWidget *parent)
    : QWidget(parent)
    , core_(core)
    , settings_(SettingsStores::player())
{
    setStyleSheet(settingsStyleSheet());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);

    auto *description = new QLabel(QStringLiteral("디스플레이 캘리브레이션 장비(i1Display, Spyder 등)로 생성한 3D LUT 파일(.cube)을\n"
                                                  "로드하여 전문가 수준의 정확한 색상 재현을 구현합니다."),
                                   this);
    description->setObjectName(QStringLiteral("settingsDescription"));
    description->setWordWrap(true);

    auto *lutGroup = new QGroupBox(QStringLiteral("3D LUT 디스플레이 캘리브레이션"), this);
    auto *lutLayout = new QVBoxLayout(lutGroup);
    lutLayout->setSpacing(6);
    auto *row = new QHBoxLayout;
    lutPathLabel_ = new QLabel(QStringLiteral("LUT 파일을 선택하세요..."), lutGroup);
    lutPathLabel_->setObjectName(QStringLiteral("settingsPath"));
    lutPathLabel_->setProperty("ready", false);
    row->addWidget(lutPathLabel_, 1);
    browseButton_ = new QPushButton(QStringLiteral("찾아보기..."), lutGroup);
    browseButton_->setFocusPolicy(Qt::NoFocus);
    browseButton_->setFixedWidth(96);
    connect(browseButton_, &QPushButton::clicked, this, &VideoAdvancedWidget::onBrowseLut);
    row->addWidget(browseButton_);
    lutLayout->addLayout(row);
    lutCheck_ = new QCheckBox(QStringLiteral("3D LUT 캘리브레이션 적용"), lutGroup);
    // Stays disabled until showLutFile runs, so the box cannot be ticked before a file has passed
    // a check or been restored.
    lutCheck_->setEnabled(false);
    connect(lutCheck_, &QCheckBox::toggled, this, &VideoAdvancedWidget::onLutToggled);
    lutLayout->addWidget(lutCheck_);
    layout->addWidget(lutGroup);
    // The verdict on the chosen file right under it: below the presets it
    // fell out of a small window's tool panel, and a refused file looked as
    // if nothing had happened.
    status_ = new QLabel(QStringLiteral("3D LUT 비활성"), this);
    status_->setObjectName(QStringLiteral("settingsStatusMuted"));
    status_->setWordWrap(true);
    layout->addWidget(status_);

    auto *colourGroup = new QGroupBox(QStringLiteral("색공간 프리셋"), this);
    auto *colourLayout = new QHBoxLayout(colourGroup);
    colourLayout->setSpacing(8);
    auto *caption = new QLabel(QStringLiteral("타겟 색공간:"), colourGroup);
    caption->setMinimumWidth(80);
    colourLayout->addWidget(caption);
    colorspaceBox_ = new QComboBox(colourGroup);
    for (const Preset &preset : kPresets)
        colorspaceBox_->addItem(QString::fromUtf8(preset.text));
    connect(colorspaceBox_, &QComboBox::currentIndexChanged, this, &VideoAdvancedWidget::onColorspaceChanged);
    colourLayout->addWidget(colorspaceBox_, 1);
    layout->addWidget(colourGroup);
    // What the page is for, last: the file, its verdict and the presets
    // come first in a low tool panel.
    layout->addWidget(description);

    layout->addStretch();

    // Only with an engine is there a filter chain whose refusals can reach onSegmentFailed.
    if (core_)
        connect(core_->videoFilters(), &FilterChain::segmentFailed, this, &VideoAdvancedWidget::onSegmentFailed);
    // Last, after every widget exists and the toggled connection is made, so a restored tick
    // reaches onLutToggled and applies the table.
    loadSettings();
}

QString VideoAdvancedWidget::checkLutFile(const QString &path)
{
    return LutFile::check(path);
}

void VideoAdvancedWidget::checkThen(const QString &path, quint64 &latest, std::function<void(const QString &)> next)
{
    // Each check takes the next number of its counter, and only the newest one calls next: choose
    // file A (id 1), then B (id 2), and A's answer arrives with 1 != 2 and is dropped.
    const quint64 id = ++latest;
    setStatus(QStringLiteral("LUT 파일 확인 중..."), false, QStringLiteral("font-size:11px;"));
    auto *watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [watcher, id, &latest, next = std::move(next)] {
        // The result stays readable in this slot; deleteLater only deletes once control is back in
        // the event loop.
        watcher->deleteLater();
        if (id == latest)
            next(watcher->result());
    });
    // The check runs on Qt's global thread pool with its own copy of the path, so a slow disk does
    // not stall the page.
    watcher->setFuture(QtConcurrent::run(&LutFile::check, path));
}

QString VideoAdvancedWidget::lutFilter(const QString &path)
{
    // The absolute path is used so the filter does not depend on the engine's working directory.
    return FilterGraph::lavfi(
        {QStringLiteral("lut3d=file=") + FilterGraph::graphValue(QFileInfo(path).absoluteFilePath())});
}

void VideoAdvancedWidget::setStatus(const QString &text, bool active, const QString &style)
{
    status_->setText(text);
    // The object name picks the stylesheet rule, and the unpolish/polish pair makes Qt restyle the
    // label, which a name change alone does not do.
    status_->setObjectName(active ? QStringLiteral("settingsStatusActive") : QStringLiteral("settingsStatusMuted"));
    status_->setStyleSheet(style);
    status_->style()->unpolish(status_);
    status_->style()->polish(status_);
}

void VideoAdvancedWidget::showError(const QString &message)
{
    setStatus(message, false, QStringLiteral("font-size:11px; color:%1;").arg(Theme::Danger));
    // Only a ticked box has state to undo: the segment removal, signal and save of the off branch
    // are done here by hand because the blocker keeps onLutToggled from running.
    if (lutCheck_->isChecked()) {
        // The message stays: the box goes off without the off branch's text.
        const QSignalBlocker block(lutCheck_);
        lutCheck_->setChecked(false);
        if (core_)
            core_->videoFilters()->removeSegment(FilterChain::LutLabel);
        Q_EMIT lutChanged(false, QString());
        saveSettings();
    }
}

void VideoAdvancedWidget::onSegmentFailed(const QString &label, const QString &)
{
    // Failures of other segments belong to other pages.
    if (label != FilterChain::LutLabel)
        return;
    const QString message = QStringLiteral("오류: 3D LUT를 적용할 수 없어 끄고 재생합니다. LUT 파일 내용을 확인해 "
                                           "주세요: %1")
                                .arg(QFileInfo(lutPath_).fileName());
    showError(message);
    // Said on the picture too: the panel is usually closed while a file plays.
    if (core_)
        core_->command({QLatin1String(MpvCommand::ShowText), message, QStringLiteral("5000")});
}

void VideoAdvancedWidget::showLutFile()
{
    lutPathLabel_->setText(QFileInfo(lutPath_).fileName());
    lutPathLabel_->setToolTip(lutPath_);
    // The "ready" property selects the path label's stylesheet rule for a usable file.
    lutPathLabel_->setProperty("ready", true);
    lutPathLabel_->style()->unpolish(lutPathLabel_);
    lutPathLabel_->style()->polish(lutPathLabel_);
    lutCheck_->setEnabled(true);
}

void VideoAdvancedWidget::onBrowseLut()
{
    const QString path = QFileDialog::getOpenFileName(dialogParent(this), QStringLiteral("3D LUT 파일 선택"), QString(),
                                                      QStringLiteral("3D LUT 파일 (*.cube *.3dl);;모든 파일 (*)"));
    // An empty path means the dialog was cancelled; the current file stays.
    if (!path.isEmpty())
        chooseLutFile(path);
}

void VideoAdvancedWidget::chooseLutFile(const QString &path)
{
    // Choosing has its own counter, so a quick second choice drops the first check's answer
    // without touching a pending apply check.
    checkThen(path, chooseChecks_, [this, path](const QString &problem) {
        if (!problem.isEmpty()) {
            // Refused: the page keeps the file it had, and says why.
            setStatus(problem, false, QStringLiteral("font-size:11px; color:%1;").arg(Theme::Danger));
            return;
        }
        // An active table keeps the previous file until applied again.
        lutPath_ = path;
        showLutFile();
        setStatus(QStringLiteral("LUT 파일 확인됨: ") + QFileInfo(path).fileName(), false,
                  QStringLiteral("font-size:11px;"));
        saveSettings();
    });
}

void VideoAdvancedWidget::applyLut()
{
    // With no engine nothing can be applied; showError unticks the box and saves the off state.
    if (!core_) {
        showError(QStringLiteral("오류: LUT 파일이 선택되지 않았습니다."));
        return;
    }
    // Checked again: the file may have changed since it was chosen.
    const QString path = lutPath_;
    checkThen(path, applyChecks_, [this, path](const QString &problem) {
        if (!lutCheck_->isChecked() || path != lutPath_)
            return; // switched off, or another file chosen, meanwhile
        if (!problem.isEmpty()) {
            showError(problem);
            return;
        }
        if (!core_ || !core_->videoFilters()->setSegment(FilterChain::LutLabel, lutFilter(path)))
            return; // onSegmentFailed has shown why
        setStatus(QStringLiteral("3D LUT 적용됨: ") + QFileInfo(path).fileName(), true,
                  QStringLiteral("font-size:11px;"));
        Q_EMIT lutChanged(true, path);
        saveSettings();
    });
}

void VideoAdvancedWidget::disableLut()
{
    // The same steps as unticking the box by hand.
    onLutToggled(false);
}

void VideoAdvancedWidget::onLutToggled(bool on)
{
    if (on) {
        applyLut();
        return;
    }
    // Without an engine there is no segment to remove, and nothing is saved.
    if (!core_)
        return;
    ++applyChecks_; // a check still running for the switch-on is moot
    core_->videoFilters()->removeSegment(FilterChain::LutLabel);
    setStatus(QStringLiteral("3D LUT 비활성화됨"), false, QStringLiteral("font-size:11px;"));
    Q_EMIT lutChanged(false, QString());
    // Switched off stays off at the next start.
    saveSettings();
}

void VideoAdvancedWidget::onColorspaceChanged(int idx)
{
    if (!core_)
        return;
    // The range check also covers -1, which QComboBox reports when it has no current item.
    if (idx >= 0 && idx < int(std::size(kPresets))) {
        const Preset &preset = kPresets[idx];
        // The automatic preset sets only the hint and leaves the target primaries and transfer as
        // they were.
        if (!preset.prim) {
            core_->setProperty(QLatin1String(MpvProperty::TargetColorspaceHint), true);
        } else {
            core_->setProperty(QLatin1String(MpvProperty::TargetPrim), QString::fromLatin1(preset.prim));
            core_->setProperty(QLatin1String(MpvProperty::TargetTrc), QString::fromLatin1(preset.trc));
        }
    }
    // Saved even with no matching preset, so the stored index always follows the box.
    saveSettings();
}

void VideoAdvancedWidget::saveSettings()
{
    settings_.setValue(kLutPathKey, lutPath_);
    settings_.setValue(kLutEnabledKey, lutCheck_->isChecked());
    settings_.setValue(kColorspaceKey, colorspaceBox_->currentIndex());
}

void VideoAdvancedWidget::loadSettings()
{
    lutPath_ = settings_.value(kLutPathKey).toString();
    // A stored path whose file is gone keeps lutPath_ but leaves the label unready and the box
    // disabled, and its tick is not restored.
    const bool exists = !lutPath_.isEmpty() && QFileInfo::exists(lutPath_);
    if (exists)
        showLutFile();
    // 0, the automatic preset, when nothing usable is stored.
    const int idx = StoredNumber::read(settings_, kColorspaceKey, 0);
    if (idx >= 0 && idx < colorspaceBox_->count()) {
        // The preset goes to the engine only when the user changes it.
        const QSignalBlocker block(colorspaceBox_);
        colorspaceBox_->setCurrentIndex(idx);
    }
    // Ticking emits toggled, so applyLut checks the file again before the table is added to the
    // filter chain.
    if (settings_.value(kLutEnabledKey, false).toBool() && exists)
        lutCheck_->setChecked(true);
}
