#include "tools/ProFeaturesWidget.h"

#include <QEvent>

#include "engine/AbLoopMarker.h"
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "engine/OutputFiles.h"
#include "engine/StagedOutput.h"
#include "kit/ClockText.h"
#include "kit/DialogParent.h"
#include "kit/MeasuredTabWidget.h"
#include "kit/SaveFileDialog.h"
#include "kit/Theme.h"
#include "platform/ProgramLocator.h"
#include "tools/FfmpegOutput.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QtDebug>

#include <algorithm>
#include <memory>
#include <climits>
#include <cmath>

namespace {

// The panel's height with its own controls, and at most with a tool page.
constexpr int kStripHeight = 124;
constexpr int kToolPageHeight = 380;

const char *const kSectionStyle =
    "color: #A3B1B0; font-size: 9px; font-weight: 700; font-family: 'Cascadia Mono', 'Consolas', "
    "monospace;background: transparent; letter-spacing: 1px; padding: 0 4px 2px 0;";
const char *const kSmallButtonStyle =
    "QPushButton { background: #151F20; color: #F2F7F6; border: 1px solid #2B3B3C;border-radius: 7px; "
    "padding: 0 9px; font-size: 11px; }QPushButton:hover { background: #1C292A; border-color: #00D4B4; }"
    "QPushButton:pressed { background: #233536; }QPushButton:checked { background: #0A4940; "
    "border-color: #00D4B4; color: #F2F7F6; }";
const char *const kSliderStyle =
    "QSlider::groove:horizontal { height: 3px; background: #2B3B3C; border-radius: 1px; }"
    "QSlider::handle:horizontal { width: 10px; height: 10px; margin: -4px 0;background: #00D4B4; "
    "border-radius: 5px; }QSlider::sub-page:horizontal { background: #0A4940; border-radius: 1px; }";
const char *const kAbIdleStyle =
    "color: #444; font-size: 9px; font-family: 'Consolas', monospace; background: transparent;";
const char *const kAbRangeStyle =
    "color: #4caf50; font-size: 9px; font-family: 'Consolas', monospace; background: transparent;";
const char *const kDelayLabelStyle =
    "color: #A3B1B0; font-size: 10px; font-family: 'Cascadia Mono', 'Consolas', monospace;"
    "background: transparent; min-width: 48px;";
const char *const kPictureLabelStyle =
    "color: #A3B1B0; font-size: 9px; font-weight: 600; background: transparent; min-width: 28px;";

QLabel *sectionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QString::fromLatin1(kSectionStyle));
    return label;
}

QFrame *separator(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setStyleSheet(QStringLiteral("color: #1e1e1e;"));
    return line;
}

// Slider values are whole milliseconds; out-of-range values are left to the
// slider's own clamping, but must first fit an int.
int toSliderValue(double ms)
{
    if (std::isnan(ms))
        return 0;
    return static_cast<int>(std::trunc(std::clamp(ms, double(INT_MIN), double(INT_MAX))));
}

const QString kClipTitle = QStringLiteral("클립 저장");
const QString kClipFailedTitle = QStringLiteral("클립 저장 실패");

// A message box that does not stop the caller: it opens modal without a
// nested event loop and deletes itself when closed.
void showMessage(QMessageBox::Icon icon, const QString &title, const QString &text, QWidget *parent)
{
    auto *box = new QMessageBox(icon, title, text, QMessageBox::Ok, dialogParent(parent));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText); // file names shown as they are
    box->setWindowModality(Qt::ApplicationModal);
    box->open();
}

// How much of ffmpeg's output is kept for the log of a failed export.
constexpr qsizetype kLogTailBytes = 2048;

} // namespace

ProFeaturesWidget::ProFeaturesWidget(QWidget *parent)
    : QWidget(parent)
{
    buildUi();
    if (parent)
        parent->installEventFilter(this);
}

ProFeaturesWidget::~ProFeaturesWidget()
{
    // The clips still being cut end with the panel, which hears nothing of
    // them any more (a killed ffmpeg still says it finished). A clip ffmpeg
    // had finished by now is the user's and keeps its name unchecked; one it
    // was still writing goes with its temporary file, and a file already
    // at the name stays as it was.
    for (const ClipExport &clip : std::as_const(exports_)) {
        ProgramLocator::endWithOwner(clip.process, this);
        if (clip.process->exitStatus() == QProcess::NormalExit && clip.process->exitCode() == 0)
            FfmpegOutput::keepUnchecked(*clip.staged, clip.replace);
        else
            qInfo().noquote() << "[Clip] the panel went while ffmpeg was cutting" << clip.staged->target()
                              << "; the clip is not saved";
    }
}

bool ProFeaturesWidget::event(QEvent *event)
{
    // A tool page's height follows the window's: the panel watches the
    // widget it lives in, whichever that is.
    if (event->type() == QEvent::ParentAboutToChange && parentWidget())
        parentWidget()->removeEventFilter(this);
    else if (event->type() == QEvent::ParentChange && parentWidget()) {
        parentWidget()->installEventFilter(this);
        fitHeightToPage();
    }
    return QWidget::event(event);
}

bool ProFeaturesWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        fitHeightToPage();
    return QWidget::eventFilter(watched, event);
}

QPushButton *ProFeaturesWidget::makeSmallButton(const QString &text, const QString &toolTip,
                                                QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedHeight(22);
    button->setToolTip(toolTip);
    button->setStyleSheet(QString::fromLatin1(kSmallButtonStyle));
    return button;
}

QSlider *ProFeaturesWidget::makeSlider(int minimum, int maximum, QWidget *parent)
{
    auto *slider = new QSlider(Qt::Horizontal, parent);
    slider->setRange(minimum, maximum);
    slider->setValue(0);
    slider->setFixedHeight(16);
    slider->setMinimumWidth(52); // still usable when the page is narrow (it scrolls then)
    slider->setFocusPolicy(Qt::NoFocus);
    slider->setStyleSheet(QString::fromLatin1(kSliderStyle));
    return slider;
}

void ProFeaturesWidget::buildUi()
{
    setFixedHeight(kStripHeight);
    setAttribute(Qt::WA_StyledBackground, true);
    // Scoped to the panel itself: without a selector the rule reaches every
    // label, slider and button inside and draws a line over each of them.
    setObjectName(QStringLiteral("proFeaturesPanel"));
    setStyleSheet(QStringLiteral("QWidget#proFeaturesPanel { background: %1; border-top: 1px solid %2; }")
                      .arg(Theme::Surface, Theme::LineStrong));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tabs_ = new MeasuredTabWidget(this);
    tabs_->setObjectName(QStringLiteral("proToolTabs"));
    tabs_->setDocumentMode(true);
    tabs_->setFocusPolicy(Qt::NoFocus);
    tabs_->setStyleSheet(QStringLiteral(
        "QTabWidget::pane { border: none; background: #101718; }QTabBar::tab { background: #0A0F10; "
        "color: #A3B1B0; padding: 4px 12px;  border: 1px solid #2B3B3C; border-bottom: none; "
        "border-top-left-radius: 6px;  border-top-right-radius: 6px; font-size: 10px; "
        "font-weight: 700; }QTabBar::tab:selected { background: #101718; color: #00D4B4; "
        "border-color: #00D4B4; }QTabBar::tab:hover { color: #F2F7F6; }"
        // More tabs than the panel is wide: the bar scrolls with two arrow
        // buttons in the panel's colours instead of running under the close button.
        "QTabBar::scroller { width: 44px; }"
        "QTabBar QToolButton { background: #0A0F10; border: 1px solid #2B3B3C; border-radius: 4px; "
        "margin: 2px 0; }QTabBar QToolButton:hover { border-color: #00D4B4; }"
        // The tool pages' scroll areas (toolScroller) and every scroll bar inside them.
        "QScrollArea#proToolScroller { background: transparent; border: none; }"
        "QScrollArea#proToolScroller QScrollBar:vertical { width: 6px; background: #0A0F10; border: none; }"
        "QScrollArea#proToolScroller QScrollBar::handle:vertical { background: #2B3B3C; border-radius: 3px; "
        "min-height: 24px; }"
        "QScrollArea#proToolScroller QScrollBar::add-line:vertical, "
        "QScrollArea#proToolScroller QScrollBar::sub-line:vertical { height: 0; }"));
    tabs_->tabBar()->setUsesScrollButtons(true);
    tabs_->tabBar()->setExpanding(false);
    layout->addWidget(tabs_);
    connect(tabs_, &QTabWidget::currentChanged, this, &ProFeaturesWidget::fitHeightToPage);

    // The tab widget sizes its corner by the corner's size hint, which for
    // the bare button is narrower than its fixed 22: the button would hang
    // off the panel's edge. A holder whose layout reports the real size fixes that.
    auto *corner = new QWidget(tabs_);
    auto *closeButton = new QPushButton(QStringLiteral("✕"), corner);
    closeButton->setObjectName(QStringLiteral("proCloseButton"));
    closeButton->setFixedSize(22, 22);
    closeButton->setFocusPolicy(Qt::NoFocus);
    closeButton->setToolTip(QStringLiteral("전문 기능 패널 닫기 (P 키)"));
    closeButton->setStyleSheet(QStringLiteral(
        "QPushButton { background: transparent; color: #555; border: none;  font-size: 12px; "
        "font-weight: bold; border-radius: 3px; }QPushButton:hover { background: #c42b1c; color: #fff; }"));
    auto *cornerLayout = new QHBoxLayout(corner);
    cornerLayout->setContentsMargins(4, 1, 4, 1);
    cornerLayout->addWidget(closeButton);
    tabs_->setCornerWidget(corner, Qt::TopRightCorner);
    connect(closeButton, &QPushButton::clicked, this, &ProFeaturesWidget::closeRequested);

    // In a narrow window the six columns do not fit side by side: the page
    // scrolls sideways instead of cutting the columns on the right off.
    // Each widget is made in the place it keeps, and the scroller takes its
    // sheet once it is in the tabs: a style-sheeted widget that moves to
    // another parent is styled again with all it holds, which cost the
    // panel's first opening several times over.
    auto *scroller = new QScrollArea(tabs_);
    scroller->setObjectName(QStringLiteral("proPageScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setFocusPolicy(Qt::NoFocus);
    scroller->setWidgetResizable(true);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    tabs_->addTab(scroller, QStringLiteral("전문 기능"));
    scroller->setStyleSheet(QStringLiteral(
        "QScrollArea#proPageScroller { background: transparent; border: none; }"
        "QScrollBar:horizontal { height: 6px; background: #0A0F10; border: none; }"
        "QScrollBar::handle:horizontal { background: #2B3B3C; border-radius: 3px; min-width: 24px; }"
        "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"));
    auto *page = new QWidget(scroller->viewport());
    page->setObjectName(QStringLiteral("proPage"));
    page->setStyleSheet(QStringLiteral("QWidget#proPage { background: #101718; }"));
    auto *columns = new QHBoxLayout(page);
    columns->setContentsMargins(12, 4, 12, 4);
    // Room between the columns within the separators' lines: with more, the
    // six columns did not fit a window of the default width. Columns of
    // different heights line up at the top.
    columns->setSpacing(8);
    auto makeColumn = [page](const QString &title, int spacing) {
        auto *column = new QWidget(page);
        auto *v = new QVBoxLayout(column);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(spacing);
        v->addWidget(sectionLabel(title, column));
        return std::pair{column, v};
    };

    // A-B repeat.
    auto [abColumn, abLayout] = makeColumn(QStringLiteral("A-B 반복"), 4);
    auto *abRow = new QHBoxLayout;
    abRow->setSpacing(4);
    aButton_ = makeSmallButton(QStringLiteral("[A]"), QStringLiteral("A 지점 설정 (A 키)"), abColumn);
    aButton_->setObjectName(QStringLiteral("proPointA"));
    aButton_->setCheckable(true);
    bButton_ = makeSmallButton(QStringLiteral("[B]"), QStringLiteral("B 지점 설정 (B 키)"), abColumn);
    bButton_->setObjectName(QStringLiteral("proPointB"));
    bButton_->setCheckable(true);
    clearButton_ = makeSmallButton(QStringLiteral("✕"), QStringLiteral("A-B 반복 해제"), abColumn);
    clearButton_->setObjectName(QStringLiteral("proClearAb"));
    abRow->addWidget(aButton_);
    abRow->addWidget(bButton_);
    abRow->addWidget(clearButton_);
    auto *clipButton = makeSmallButton(QStringLiteral("클립 저장"), QStringLiteral("A-B 구간을 MP4 클립으로 저장"),
                                       abColumn);
    clipButton->setObjectName(QStringLiteral("proSaveClip"));
    connect(clipButton, &QPushButton::clicked, this, &ProFeaturesWidget::saveAbClip);
    abRow->addStretch();
    abLayout->addLayout(abRow);
    // The export and the stretch it takes share the second row: in one row
    // with the points the column was too wide for the window's default width.
    auto *clipRow = new QHBoxLayout;
    clipRow->setSpacing(6);
    clipRow->addWidget(clipButton);
    abLabel_ = new QLabel(QStringLiteral("--:-- ~ --:--"), abColumn);
    abLabel_->setObjectName(QStringLiteral("proAbLabel"));
    abLabel_->setStyleSheet(QString::fromLatin1(kAbIdleStyle));
    clipRow->addWidget(abLabel_);
    clipRow->addStretch();
    abLayout->addLayout(clipRow);
    abLayout->addStretch();
    // A click that sets no point (no engine, no file) leaves its button unchecked.
    connect(aButton_, &QPushButton::clicked, this, &ProFeaturesWidget::setPointA);
    connect(bButton_, &QPushButton::clicked, this, &ProFeaturesWidget::setPointB);
    connect(clearButton_, &QPushButton::clicked, this, &ProFeaturesWidget::clearAbLoop);
    columns->addWidget(abColumn, 0, Qt::AlignTop);
    columns->addWidget(separator(page));

    // Speed presets.
    auto [speedColumn, speedLayout] = makeColumn(QStringLiteral("재생속도"), 4);
    speedLabel_ = new QLabel(QStringLiteral("1.00x"), speedColumn);
    speedLabel_->setObjectName(QStringLiteral("proSpeedLabel"));
    speedLabel_->setAlignment(Qt::AlignCenter);
    speedLabel_->setStyleSheet(QStringLiteral(
        "color: #00D4B4; font-size: 13px; font-weight: 800; font-family: 'Cascadia Mono', "
        "'Consolas', monospace;background: transparent;"));
    speedLayout->addWidget(speedLabel_);
    // Three presets to a row: six side by side made the column the widest.
    auto *presetRows = new QGridLayout;
    presetRows->setHorizontalSpacing(2);
    presetRows->setVerticalSpacing(2);
    int presetCell = 0;
    for (double factor : {0.25, 0.5, 1.0, 1.5, 2.0, 4.0}) {
        auto *preset = makeSmallButton(QString::number(factor, 'g', 3) + QLatin1Char('x'),
                                       QStringLiteral("재생속도 %1배").arg(QString::number(factor)),
                                       speedColumn);
        if (factor == 1.0)
            preset->setStyleSheet(preset->styleSheet()
                                  + QStringLiteral("QPushButton { border-color: #00D4B4; }"));
        connect(preset, &QPushButton::clicked, this, [this, factor] { onSpeedPreset(factor); });
        presetRows->addWidget(preset, presetCell / 3, presetCell % 3);
        ++presetCell;
    }
    speedLayout->addLayout(presetRows);
    columns->addWidget(speedColumn, 0, Qt::AlignTop);
    columns->addWidget(separator(page));

    // Audio and subtitle delay.
    auto addDelayColumn = [&](const QString &title, int range, const QString &resetTip,
                              QSlider *&slider, QLabel *&valueLabel, const QString &name) {
        auto [column, v] = makeColumn(title, 4);
        auto *row = new QHBoxLayout;
        slider = makeSlider(-range, range, column);
        slider->setObjectName(name);
        valueLabel = new QLabel(QStringLiteral("0 ms"), column);
        valueLabel->setObjectName(name + QStringLiteral("Label"));
        valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        valueLabel->setStyleSheet(QString::fromLatin1(kDelayLabelStyle));
        row->addWidget(slider, 1);
        row->addWidget(valueLabel);
        v->addLayout(row);
        auto *reset = makeSmallButton(QStringLiteral("리셋"), resetTip, column);
        QSlider *target = slider;
        connect(reset, &QPushButton::clicked, this, [target] { target->setValue(0); });
        v->addWidget(reset, 0, Qt::AlignLeft);
        columns->addWidget(column, 0, Qt::AlignTop);
        columns->addWidget(separator(page));
    };
    addDelayColumn(QStringLiteral("오디오 딜레이"), 500, QStringLiteral("오디오 딜레이 초기화"),
                   audioDelaySlider_, audioDelayLabel_, QStringLiteral("proAudioDelay"));
    addDelayColumn(QStringLiteral("자막 딜레이"), 2000, QStringLiteral("자막 딜레이 초기화"),
                   subDelaySlider_, subDelayLabel_, QStringLiteral("proSubDelay"));
    connect(audioDelaySlider_, &QSlider::valueChanged, this, &ProFeaturesWidget::onAudioDelaySlider);
    connect(subDelaySlider_, &QSlider::valueChanged, this, &ProFeaturesWidget::onSubDelaySlider);

    // Picture filters.
    // Plain variables, not a structured binding: the row helper below captures
    // them, which clang before 16 cannot do with bindings (the fuzzing build).
    const auto picture = makeColumn(QStringLiteral("화면 필터"), 2);
    QWidget *pictureColumn = picture.first;
    QVBoxLayout *pictureLayout = picture.second;
    // Two filters to a row: four rows and the button do not fit the panel's
    // height, and the button would be cut off.
    auto *pictureGrid = new QGridLayout;
    pictureGrid->setContentsMargins(0, 0, 0, 0);
    pictureGrid->setHorizontalSpacing(6);
    pictureGrid->setVerticalSpacing(2);
    int pictureCell = 0;
    auto addPictureRow = [&](const QString &text, QSlider *&slider, void (ProFeaturesWidget::*signal)(int)) {
        auto *label = new QLabel(text, pictureColumn);
        label->setStyleSheet(QString::fromLatin1(kPictureLabelStyle));
        slider = makeSlider(-100, 100, pictureColumn);
        const int row = pictureCell / 2;
        const int column = (pictureCell % 2) * 2;
        pictureGrid->addWidget(label, row, column);
        pictureGrid->addWidget(slider, row, column + 1);
        pictureGrid->setColumnStretch(column + 1, 1);
        ++pictureCell;
        connect(slider, &QSlider::valueChanged, this, signal);
    };
    addPictureRow(QStringLiteral("밝기"), brightnessSlider_, &ProFeaturesWidget::brightnessChanged);
    addPictureRow(QStringLiteral("대비"), contrastSlider_, &ProFeaturesWidget::contrastChanged);
    addPictureRow(QStringLiteral("채도"), saturationSlider_, &ProFeaturesWidget::saturationChanged);
    addPictureRow(QStringLiteral("감마"), gammaSlider_, &ProFeaturesWidget::gammaChanged);
    pictureLayout->addLayout(pictureGrid);
    auto *pictureReset = makeSmallButton(QStringLiteral("리셋"), QStringLiteral("화면 필터 초기화"),
                                         pictureColumn);
    connect(pictureReset, &QPushButton::clicked, this, &ProFeaturesWidget::resetPictureFilters);
    pictureLayout->addWidget(pictureReset, 0, Qt::AlignLeft);
    columns->addWidget(pictureColumn, 0, Qt::AlignTop);
    columns->addWidget(separator(page));

    // Screenshot.
    auto [shotColumn, shotLayout] = makeColumn(QStringLiteral("스크린샷"), 4);
    auto *shot = makeSmallButton(QStringLiteral("📷  현재 프레임 저장"),
                                 QStringLiteral("현재 프레임을 그림 파일로 저장 (C 키)"), shotColumn);
    shot->setFixedWidth(130);
    connect(shot, &QPushButton::clicked, this, &ProFeaturesWidget::takeScreenshot);
    shotLayout->addWidget(shot);
    shotLayout->addStretch();
    columns->addWidget(shotColumn, 0, Qt::AlignTop);
    columns->addStretch();

    scroller->setWidget(page);
}

void ProFeaturesWidget::setCore(MpvCore *core)
{
    core_ = core;
    // The speed goes straight to the engine; re-target it if the engine changes.
    disconnect(speedConnection_);
    disconnect(subDelayConnection_);
    if (core) {
        speedConnection_ = connect(this, &ProFeaturesWidget::speedChanged, core, &MpvCore::setSpeed);
        subDelayConnection_ = connect(core, &MpvCore::subDelayChanged, this, &ProFeaturesWidget::showSubDelay);
        QPointer<ProFeaturesWidget> self(this);
        core->propertyAsync(QString::fromLatin1(MpvProperty::SubDelay), [self](const QVariant &seconds) {
            if (self && seconds.isValid())
                self->showSubDelay(seconds.toDouble());
        });
    }

    if (engineConnected_)
        return;
    engineConnected_ = true;
    // These read the stored engine at call time, so they follow a later setCore too.
    auto setOnEngine = [this](const char *name, const QVariant &value) {
        if (core_)
            core_->setProperty(name, value);
    };
    connect(this, &ProFeaturesWidget::audioDelayChanged, this,
            [setOnEngine](double ms) { setOnEngine(MpvProperty::AudioDelay, ms / 1000.0); });
    connect(this, &ProFeaturesWidget::subDelayChanged, this,
            [setOnEngine](double ms) { setOnEngine(MpvProperty::SubDelay, ms / 1000.0); });
    connect(this, &ProFeaturesWidget::brightnessChanged, this,
            [setOnEngine](int v) { setOnEngine(MpvProperty::Brightness, v); });
    connect(this, &ProFeaturesWidget::contrastChanged, this,
            [setOnEngine](int v) { setOnEngine(MpvProperty::Contrast, v); });
    connect(this, &ProFeaturesWidget::saturationChanged, this,
            [setOnEngine](int v) { setOnEngine(MpvProperty::Saturation, v); });
    connect(this, &ProFeaturesWidget::gammaChanged, this,
            [setOnEngine](int v) { setOnEngine(MpvProperty::Gamma, v); });
}

QString ProFeaturesWidget::timeText(double seconds)
{
    return formatClock(seconds, {ClockStyle::Truncate, ClockStyle::MinutesOnly});
}

void ProFeaturesWidget::updateAbLabel()
{
    abLabel_->setText(timeText(pointA_) + QStringLiteral(" ~ ") + timeText(pointB_));
    abLabel_->setStyleSheet(QString::fromLatin1(kAbRangeStyle));
}

void ProFeaturesWidget::setPointA()
{
    if (!canMarkLoopPoint(aButton_))
        return;
    startAsked_ = true;
    AbLoopMarker::markStart(core_, loopPointsShown());
}

void ProFeaturesWidget::setPointB()
{
    if (canMarkLoopPoint(bButton_))
        AbLoopMarker::markEnd(core_, startAsked_ || pointA_ >= 0.0, loopPointsShown());
}

bool ProFeaturesWidget::canMarkLoopPoint(QPushButton *button)
{
    // A point belongs to the file playing: with none there is nothing to mark.
    const bool can = core_ && !core_->announcedIdle();
    button->setChecked(can);
    return can;
}

AbLoopMarker::Done ProFeaturesWidget::loopPointsShown()
{
    // libmpv takes the point where its playhead is (see AbLoopMarker); the
    // panel shows the points once libmpv has them. A loop cleared meanwhile
    // (a new file) stays clear.
    QPointer<ProFeaturesWidget> self(this);
    const quint64 loop = loopNumber_;
    return [self, loop](const AbLoopMarker::Points &points) {
        if (self && loop == self->loopNumber_)
            self->showLoopPoints(points);
    };
}

void ProFeaturesWidget::showLoopPoints(const AbLoopMarker::Points &points)
{
    pointA_ = points.a.value_or(-1.0);
    pointB_ = points.b.value_or(-1.0);
    aButton_->setChecked(points.a.has_value());
    bButton_->setChecked(points.b.has_value());
    if (pointA_ >= 0.0 && pointA_ < pointB_) {
        updateAbLabel();
    } else if (pointA_ >= 0.0) {
        abLabel_->setText(QStringLiteral("A: ") + timeText(pointA_));
        abLabel_->setStyleSheet(QString::fromLatin1(kAbIdleStyle));
    } else {
        abLabel_->setText(QStringLiteral("--:-- ~ --:--"));
        abLabel_->setStyleSheet(QString::fromLatin1(kAbIdleStyle));
    }
}

void ProFeaturesWidget::clearAbLoop()
{
    ++loopNumber_;
    startAsked_ = false;
    pointA_ = -1.0;
    pointB_ = -1.0;
    aButton_->setChecked(false);
    bButton_->setChecked(false);
    abLabel_->setText(QStringLiteral("--:-- ~ --:--"));
    abLabel_->setStyleSheet(QString::fromLatin1(kAbIdleStyle));
    if (core_) {
        core_->setProperty(MpvProperty::AbLoopA, QStringLiteral("no"));
        core_->setProperty(MpvProperty::AbLoopB, QStringLiteral("no"));
    }
}

void ProFeaturesWidget::onSpeedPreset(double speed)
{
    speed_ = speed;
    speedLabel_->setText(QStringLiteral("%1x").arg(speed, 0, 'f', 2));
    emit speedChanged(speed);
}

void ProFeaturesWidget::setSpeed(double x)
{
    onSpeedPreset(x);
}

void ProFeaturesWidget::onAudioDelaySlider(int val)
{
    audioDelayLabel_->setText(QStringLiteral("%1 ms").arg(val));
    emit audioDelayChanged(double(val));
}

void ProFeaturesWidget::onSubDelaySlider(int val)
{
    subDelayMs_ = val;
    subDelayLabel_->setText(QStringLiteral("%1 ms").arg(val));
    subDelayEcho_.sent(val);
    emit subDelayChanged(double(val));
}

void ProFeaturesWidget::showSubDelay(double seconds)
{
    // The engine's subtitle delay is the one value every view shows (the
    // subtitle editor changes it too, and the next file resets it); the
    // slider stops at its ends, the label shows the real value.
    const int ms = qRound(seconds * 1000.0);
    if (subDelayEcho_.isOwnReport(ms) || !subDelaySlider_)
        return;
    subDelayMs_ = ms;
    const QSignalBlocker quiet(subDelaySlider_);
    subDelaySlider_->setValue(ms);
    subDelayLabel_->setText(QStringLiteral("%1 ms").arg(ms));
}

void ProFeaturesWidget::setAudioDelayValue(double ms)
{
    if (audioDelaySlider_)
        audioDelaySlider_->setValue(toSliderValue(ms));
}

void ProFeaturesWidget::setSubDelayValue(double ms)
{
    if (!subDelaySlider_)
        return;
    const int value = std::clamp(toSliderValue(ms), subDelaySlider_->minimum(), subDelaySlider_->maximum());
    if (value == subDelayMs_)
        return;
    if (subDelaySlider_->value() != value)
        subDelaySlider_->setValue(value);
    else
        onSubDelaySlider(value); // the slider stood at its end while the delay lay beyond it
}

double ProFeaturesWidget::audioDelayValue() const
{
    return audioDelaySlider_ ? double(audioDelaySlider_->value()) : 0.0;
}

double ProFeaturesWidget::subDelayValue() const
{
    return double(subDelayMs_);
}

void ProFeaturesWidget::resetPictureFilters()
{
    for (QSlider *slider : {brightnessSlider_, contrastSlider_, saturationSlider_, gammaSlider_})
        slider->setValue(0);
}

void ProFeaturesWidget::takeScreenshot()
{
    // Saved by the main window, as every screenshot is: into a new file
    // where the settings say, with the notice of how it went.
    emit screenshotRequested();
}

void ProFeaturesWidget::fitHeightToPage()
{
    // The panel's own controls fit a strip under the picture. The tool pages
    // added to it (the library, the editors, the browsers) need room for
    // their lists; in the strip they would be cut to a sliver. They get up to
    // two fifths of the window: the title bar, the picture and the controls
    // keep the rest.
    if (!tabs_ || tabs_->currentIndex() <= 0) {
        setFixedHeight(kStripHeight);
        return;
    }
    const int window = parentWidget() ? parentWidget()->height() : 3 * kToolPageHeight;
    setFixedHeight(std::max(kStripHeight, std::min(kToolPageHeight, window * 2 / 5)));
}

void ProFeaturesWidget::addToolTab(QWidget *page, const QString &label)
{
    addToolTabs({{page, label}});
}

void ProFeaturesWidget::addToolTabs(const QList<std::pair<QWidget *, QString>> &pages)
{
    if (!tabs_)
        return;
    QList<std::pair<int, QString>> labels;
    for (const auto &[page, label] : pages) {
        if (page)
            labels.append({tabs_->addTab(toolScroller(page), QString()), label});
    }
    for (const auto &[index, label] : labels)
        tabs_->setTabText(index, label);
}

QScrollArea *ProFeaturesWidget::toolScroller(QWidget *page)
{
    // A tool page keeps at least the height its controls need and scrolls
    // when the panel is shorter (a small window): squeezed below it, its
    // fields, buttons and labels were drawn over one another.
    auto *scroller = new QScrollArea;
    scroller->setObjectName(QStringLiteral("proToolScroller"));
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Its look comes from the tab widget's style sheet (proToolScroller):
    // a sheet of its own for each of the many pages was parsed and applied
    // again as each was put into the tabs.
    scroller->setWidget(page);
    return scroller;
}

void ProFeaturesWidget::setOutputPrompt(OutputPrompt prompt)
{
    outputPrompt_ = std::move(prompt);
}

QString ProFeaturesWidget::localSourceFile(const QString &path)
{
    if (path.isEmpty())
        return {};
    QString file = path;
    const QUrl url(path);
    if (url.isLocalFile()) {
        file = url.toLocalFile();
    } else if (!url.scheme().isEmpty()) {
        // http, smb, dav, ytdl, libmpv's own protocols: not a file ffmpeg
        // should read as such.
        return {};
    }
    const QFileInfo info(file);
    return info.isFile() ? info.absoluteFilePath() : QString();
}

QString ProFeaturesWidget::proposedClipPath(const QString &sourceFile)
{
    const QFileInfo info(sourceFile);
    QString base = info.fileName().section(QLatin1Char('.'), 0, 0);
    // The file dialog reads double quotes in a typed name as the bounds of
    // several names ("a" "b"): a proposal with them came back as only the
    // quoted part. Single quotes keep the name one name and still read alike.
    base.replace(QLatin1Char('"'), QLatin1Char('\''));
    return QDir(info.absolutePath()).filePath(base + QStringLiteral("_clip.mp4"));
}

QStringList ProFeaturesWidget::clipArguments(double a, double b, const QString &sourceFile,
                                             const QString &output)
{
    // "file:" keeps ffmpeg from reading a name as an option or another
    // protocol ("-x.mkv", "concat:a|b").
    return {QStringLiteral("-y"),
            QStringLiteral("-ss"),
            QString::number(a, 'f', 3),
            QStringLiteral("-i"),
            QStringLiteral("file:") + sourceFile,
            QStringLiteral("-t"),
            QString::number(b - a, 'f', 3),
            QStringLiteral("-c"),
            QStringLiteral("copy"),
            output};
}

void ProFeaturesWidget::saveAbClip()
{
    if (pointA_ < 0.0 || !(pointA_ < pointB_)) {
        showMessage(QMessageBox::Information, kClipTitle, QStringLiteral("A-B 구간을 먼저 설정해주세요."), this);
        return;
    }
    const QString path = core_ ? core_->currentPath() : QString();
    const QString source = localSourceFile(path);
    if (source.isEmpty()) {
        const QUrl url(path);
        // A local file that has gone since it was opened gets its own
        // message; everything else is not a local file.
        const bool missingLocal = !path.isEmpty() && (url.isLocalFile() || url.scheme().isEmpty());
        showMessage(QMessageBox::Information, kClipTitle,
                    missingLocal ? QStringLiteral("원본 파일을 찾을 수 없습니다:\n") + path
                                 : QStringLiteral("로컈 파일만 지원됩니다."),
                    this);
        return;
    }

    const QString proposed = proposedClipPath(source);
    const QString chosen = outputPrompt_
        ? outputPrompt_(this, proposed)
        : SaveFileDialog::chooseFile(dialogParent(this), kClipTitle, proposed, QStringLiteral("MP4 클립 (*.mp4)"),
                                     QStringLiteral("mp4"));
    if (chosen.isEmpty())
        return;
    QString output = QFileInfo(chosen).absoluteFilePath();
    // A name typed without a suffix gets the clip's format: ffmpeg picks the
    // container from the name and refused one it could not read it from.
    if (QFileInfo(output).suffix().isEmpty())
        output += QStringLiteral(".mp4");
    // The dialog asked before it let an existing file be chosen: only that
    // file is replaced. One that has the name only with the suffix added,
    // or that appears at it meanwhile, is not (the clip takes the next free
    // numbered name).
    const bool replace = output == QFileInfo(chosen).absoluteFilePath() && QFileInfo::exists(output);
    // Never over the file the clip is cut from, whatever name or link leads to it.
    if (OutputFiles::sameFile(output, source)) {
        showMessage(QMessageBox::Warning, kClipFailedTitle,
                    QStringLiteral("원본 파일에는 클립을 저장할 수 없습니다. 다른 이름을 고르세요:\n") + output, nullptr);
        return;
    }

    const QString program = ProgramLocator::locate(QStringLiteral("ffmpeg"));
    if (program.isEmpty()) {
        showMessage(QMessageBox::Warning, kClipFailedTitle, ProgramLocator::notFoundMessage(QStringLiteral("ffmpeg")),
                    nullptr);
        return;
    }
    // ffmpeg writes beside the target; the clip takes its name only once it
    // is complete, so a failure leaves a file already there as it was.
    auto staged = std::make_shared<StagedOutput>(output);
    if (!staged->create()) {
        showMessage(QMessageBox::Warning, kClipFailedTitle,
                    QStringLiteral("클립을 저장할 수 없습니다:\n") + output + QStringLiteral("\n") + staged->errorString(),
                    nullptr);
        return;
    }
    runClipExport(program, clipArguments(pointA_, pointB_, source, staged->path()), staged, replace);
}

void ProFeaturesWidget::runClipExport(const QString &program, const QStringList &arguments,
                                      std::shared_ptr<StagedOutput> staged, bool replace)
{
    auto *process = new QProcess(this);
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::MergedChannels);
    exports_.append({process, staged, replace});
    const auto ended = [this, process] {
        exports_.removeIf([process](const ClipExport &clip) { return clip.process == process; });
        process->deleteLater();
    };
    // ffmpeg's progress output is drained as it comes; only its end is kept
    // for the reason of a failure.
    auto tail = std::make_shared<QByteArray>();
    connect(process, &QProcess::readyReadStandardOutput, process, [process, tail] {
        tail->append(process->readAllStandardOutput());
        if (tail->size() > kLogTailBytes)
            tail->remove(0, tail->size() - kLogTailBytes);
    });
    connect(process, &QProcess::errorOccurred, this, [process, staged, ended](QProcess::ProcessError error) {
        // A crash is reported by finished(); only a failed start ends here.
        if (error != QProcess::FailedToStart)
            return;
        qWarning().noquote() << "[Clip] ffmpeg could not start:" << process->errorString();
        staged->discard();
        showMessage(QMessageBox::Warning, kClipFailedTitle,
                    QStringLiteral("ffmpeg을 시작할 수 없습니다: ") + process->errorString(), nullptr);
        ended();
    });
    connect(process, &QProcess::finished, this,
            [this, staged, tail, replace, ended](int code, QProcess::ExitStatus status) {
                ended();
                const auto fail = [staged, tail](const QString &headline) {
                    const QString text = FfmpegOutput::failureText(headline, staged->target(), staged->path(), *tail);
                    staged->discard();
                    showMessage(QMessageBox::Warning, kClipFailedTitle, text, nullptr);
                };
                if (status != QProcess::NormalExit || code != 0) {
                    qWarning().noquote() << "[Clip] ffmpeg failed (status" << int(status) << "code" << code
                                         << "):" << QString::fromUtf8(*tail).trimmed();
                    fail(status == QProcess::CrashExit ? QStringLiteral("ffmpeg이 비정상 종료되어 클립을 저장하지 못했습니다")
                                                       : QStringLiteral("클립을 저장하지 못했습니다"));
                    return;
                }
                // A clip that ffmpeg says it wrote is still looked at: only a
                // real video takes the user's file name. A clip whose check
                // the panel does not live to hear is kept as it is.
                FfmpegOutput::verify(
                    this, staged, [replace](StagedOutput &file) { FfmpegOutput::keepUnchecked(file, replace); },
                    [staged, fail, replace](bool valid) {
                        if (!valid) {
                            qWarning().noquote() << "[Clip] ffmpeg reported success but wrote no video:"
                                                 << staged->target();
                            fail(QStringLiteral("만들어진 클립이 올바른 동영상 파일이 아닙니다"));
                            return;
                        }
                        if (!FfmpegOutput::commit(*staged, replace)) {
                            const QString text = QStringLiteral("클립을 저장하지 못했습니다:\n") + staged->target()
                                + QStringLiteral("\n") + staged->errorString();
                            staged->discard();
                            showMessage(QMessageBox::Warning, kClipFailedTitle, text, nullptr);
                            return;
                        }
                        showMessage(QMessageBox::Information, QStringLiteral("클립 저장 완료"),
                                    QStringLiteral("저장되었습니다:\n") + staged->target(), nullptr);
                    });
            });
    if (!ProgramLocator::start(*process, program, arguments)) {
        ended();
        staged->discard();
        showMessage(QMessageBox::Warning, kClipFailedTitle, ProgramLocator::notFoundMessage(QStringLiteral("ffmpeg")),
                    nullptr);
    }
}
