#include "tools/ChapterWidget.h"

#include "base/Redaction.h"
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "kit/ClockText.h"
#include "kit/ScrollingPage.h"
#include "kit/SeenGate.h"
#include "platform/ProgramLocator.h"
#include "tools/ChapterThumbnailer.h"
#include "tools/ChapterTimeline.h"
#include "tools/ThumbnailStrip.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QShowEvent>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString kDetectText = QStringLiteral("🤖  AI 장면 자동 감지");
const QString kDetectingText = QStringLiteral("🔍  분석 중...");

// Scenes closer than this to the last kept one are dropped.
constexpr double kSceneSpacing = 5.0;
// Spacing of the stand-in scenes of a file in which nothing was found.
constexpr double kFallbackSpacing = 600.0;

bool sameMillisecond(double a, double b)
{
    return std::llround(a * 1000.0) == std::llround(b * 1000.0);
}

} // namespace

ChapterWidget::ChapterWidget(MpvCore *core, QWidget *parent)
    : QWidget(parent)
    , core_(core)
{
    positionShown_ = new SeenGate(this, [this] { showPosition(); });
    thumbnailer_ = new ChapterThumbnailer(QSize(ThumbnailStrip::TileWidth, ThumbnailStrip::TileHeight), this);
    connect(thumbnailer_, &ChapterThumbnailer::thumbnailReady, this, &ChapterWidget::placeThumbnail);
    thumbnailTimer_.setSingleShot(true);
    thumbnailTimer_.setInterval(0);
    connect(&thumbnailTimer_, &QTimer::timeout, this, &ChapterWidget::requestThumbnails);
    buildUi();
}

void ChapterWidget::buildUi()
{
    setStyleSheet(QStringLiteral(
        "QWidget { background: #141414; color: #cccccc; font-family: 'Malgun Gothic'; }"
        "QLabel#hdr { color: #00c8b4; font-size: 14px; font-weight: bold; }"
        "QLabel#cnt { color: #555; font-size: 11px; background: #1e1e1e; border: 1px solid #333; "
        "border-radius: 10px; padding: 2px 8px; }"
        "QListWidget { background: #0e0e0e; border: none; outline: none; color: #cccccc; "
        "font-size: 12px; }"
        "QListWidget::item { padding: 8px 12px; border-bottom: 1px solid #1a1a1a; min-height: 28px; }"
        "QListWidget::item:selected { background: #00c8b4; color: black; }"
        "QListWidget::item:hover { background: #1a1a1a; }"
        "QPushButton#btnAdd { background: transparent; border: 1px solid #00c8b4; border-radius: 4px; "
        "color: #00c8b4; font-size: 12px; padding: 6px 12px; min-height: 32px; }"
        "QPushButton#btnAdd:hover { background: #0a2a28; }"
        "QPushButton#btnDel { background: transparent; border: 1px solid #cc3333; border-radius: 4px; "
        "color: #cc3333; font-size: 12px; padding: 6px 12px; min-height: 32px; }"
        "QPushButton#btnDel:hover { background: #2a0a0a; }"
        "QPushButton#btnDel:disabled { border-color: #333; color: #444; }"
        "QLabel#hint { color: #444; font-size: 10px; }"
        "QSlider::groove:horizontal { height: 4px; background: #2a2a2a; border-radius: 2px; }"
        "QSlider::sub-page:horizontal { background: #00D4B4; border-radius: 2px; }"
        "QSlider::handle:horizontal { width: 12px; height: 12px; margin: -4px 0; border-radius: 6px; "
        "background: white; }"
        "QScrollArea#chapterStripScroll QScrollBar:horizontal { height: 8px; background: #141414; border: none; }"
        "QScrollArea#chapterStripScroll QScrollBar::handle:horizontal { background: #333; border-radius: 4px; "
        "min-width: 24px; }"
        "QScrollArea#chapterStripScroll QScrollBar::add-line:horizontal, "
        "QScrollArea#chapterStripScroll QScrollBar::sub-line:horizontal { width: 0; }"
        "QScrollArea#chapterStripScroll QScrollBar::add-page:horizontal, "
        "QScrollArea#chapterStripScroll QScrollBar::sub-page:horizontal { background: transparent; }"));

    QWidget *content = scrollingPageContent(this);

    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    timeline_ = new ChapterTimeline(this);
    strip_ = new ThumbnailStrip(this);
    // More tiles than the page is wide: the row scrolls sideways under the
    // timeline, and its bar shows only then.
    stripScroll_ = new QScrollArea(this);
    stripScroll_->setObjectName(QStringLiteral("chapterStripScroll"));
    stripScroll_->setFrameShape(QFrame::NoFrame);
    stripScroll_->setWidgetResizable(true);
    stripScroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    stripScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    stripScroll_->setWidget(strip_);
    stripScroll_->setFixedHeight(strip_->height());
    QScrollBar *stripBar = stripScroll_->horizontalScrollBar();
    connect(stripBar, &QScrollBar::rangeChanged, this, [this, stripBar](int, int max) {
        stripScroll_->setFixedHeight(strip_->height() + (max > 0 ? stripBar->sizeHint().height() : 0));
    });
    connect(stripBar, &QScrollBar::valueChanged, this, &ChapterWidget::scheduleThumbnails);

    // The page's actions and what they did come first, above the timeline:
    // the tool panel of a small window is little higher than the timeline
    // and the tiles; the list and the detection's sensitivity may scroll.
    auto *top = new QVBoxLayout;
    top->setContentsMargins(16, 10, 16, 8);
    top->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    auto *title = new QLabel(QStringLiteral("📚  챕터 & 북마크"), this);
    title->setObjectName(QStringLiteral("hdr"));
    header->addWidget(title);
    countLabel_ = new QLabel(QStringLiteral("챕터 0개"), this);
    countLabel_->setObjectName(QStringLiteral("cnt"));
    header->addWidget(countLabel_);
    header->addStretch();
    addButton_ = new QPushButton(QStringLiteral("⊕  현재 위치 북마크"), this);
    addButton_->setObjectName(QStringLiteral("btnAdd"));
    deleteButton_ = new QPushButton(QStringLiteral("✕  북마크 삭제"), this);
    deleteButton_->setObjectName(QStringLiteral("btnDel"));
    deleteButton_->setEnabled(false);
    header->addWidget(addButton_);
    header->addWidget(deleteButton_);
    top->addLayout(header);
    top->addSpacing(4);
    top->addLayout(buildDetectRows(header));
    outer->addLayout(top);
    outer->addWidget(timeline_);
    outer->addWidget(stripScroll_);

    auto *inner = new QVBoxLayout;
    inner->setContentsMargins(16, 14, 16, 14);
    inner->setSpacing(0);

    list_ = new QListWidget(this);
    list_->setObjectName(QStringLiteral("chapterList"));
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setMinimumHeight(120);
    inner->addWidget(list_, 1);
    inner->addSpacing(8);
    inner->addLayout(thresholdRow_);
    inner->addSpacing(8);
    auto *hint = new QLabel(QStringLiteral("단축키: B 북마크 추가  |  [ ] 챕터 이동"), this);
    hint->setObjectName(QStringLiteral("hint"));
    inner->addWidget(hint);
    inner->addStretch();
    outer->addLayout(inner, 1);

    connect(timeline_, &ChapterTimeline::seekRequested, this, &ChapterWidget::seekRequested);
    connect(strip_, &ThumbnailStrip::chapterClicked, this, &ChapterWidget::jumpToChapter);
    connect(list_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem *item) {
        const int row = list_->row(item);
        if (row >= 0 && row < chapters_.size())
            emit seekRequested(chapters_.at(row).time);
    });
    connect(list_, &QListWidget::currentRowChanged, this, [this](int row) {
        deleteButton_->setEnabled(row >= 0 && row < chapters_.size() && chapters_.at(row).isBookmark);
    });
    connect(addButton_, &QPushButton::clicked, this, [this] { addBookmark(position_); });
    connect(deleteButton_, &QPushButton::clicked, this, [this] { removeBookmark(list_->currentRow()); });
}

QLayout *ChapterWidget::buildDetectRows(QBoxLayout *actions)
{
    detectButton_ = new QPushButton(kDetectText, this);
    detectButton_->setObjectName(QStringLiteral("btnDetect"));
    detectButton_->setToolTip(QStringLiteral("ffmpeg으로 영상의 장면 전환을 자동 감지하여 챕터를 생성합니다"));
    actions->addWidget(detectButton_);

    auto *threshold = new QHBoxLayout;
    thresholdRow_ = threshold;
    threshold->setSpacing(6);
    auto *caption = new QLabel(QStringLiteral("감지 민감도:"), this);
    caption->setFixedWidth(70);
    caption->setStyleSheet(QStringLiteral("color: #666; font-size: 11px;"));
    auto *low = new QLabel(QStringLiteral("낮음"), this);
    auto *high = new QLabel(QStringLiteral("높음"), this);
    for (QLabel *small : {low, high})
        small->setStyleSheet(QStringLiteral("color: #444; font-size: 10px;"));
    thresholdSlider_ = new QSlider(Qt::Horizontal, this);
    thresholdSlider_->setObjectName(QStringLiteral("sceneThreshold"));
    thresholdSlider_->setRange(10, 90);
    thresholdSlider_->setValue(35);
    thresholdSlider_->setFixedWidth(120);
    thresholdLabel_ = new QLabel(QStringLiteral("0.35"), this);
    thresholdLabel_->setObjectName(QStringLiteral("sceneThresholdValue"));
    thresholdLabel_->setFixedWidth(30);
    thresholdLabel_->setStyleSheet(QStringLiteral("color: #00D4B4; font-size: 11px;"));
    threshold->addWidget(caption);
    threshold->addWidget(low);
    threshold->addWidget(thresholdSlider_);
    threshold->addWidget(high);
    threshold->addWidget(thresholdLabel_);
    threshold->addStretch();

    // How far a running detection has got, or why it ended without scenes.
    auto *status = new QHBoxLayout;
    status->setSpacing(6);
    sceneStatus_ = new QLabel(this);
    sceneStatus_->setObjectName(QStringLiteral("sceneStatus"));
    sceneStatus_->setWordWrap(true);
    sceneStatus_->setStyleSheet(QStringLiteral("color: #888; font-size: 11px;"));
    cancelButton_ = new QPushButton(QStringLiteral("취소"), this);
    cancelButton_->setObjectName(QStringLiteral("btnCancelDetect"));
    cancelButton_->setVisible(false);
    status->addWidget(sceneStatus_, 1);
    status->addWidget(cancelButton_);

    connect(detectButton_, &QPushButton::clicked, this, [this] {
        if (mediaFilePath_.isEmpty())
            sceneStatus_->setText(QStringLiteral("장면을 찾을 파일이 없습니다. 먼저 파일을 재생하세요."));
        else
            detectScenes(mediaFilePath_);
    });
    connect(cancelButton_, &QPushButton::clicked, this,
            [this] { stopSceneDetection(QStringLiteral("장면 감지를 취소했습니다.")); });
    connect(thresholdSlider_, &QSlider::valueChanged, this, [this](int value) {
        sceneThreshold_ = value / 100.0;
        thresholdLabel_->setText(QString::number(sceneThreshold_, 'f', 2));
    });
    return status;
}

QString ChapterWidget::timeText(double seconds)
{
    // Rounded: a chapter at 9.977 s starts at 00:10, not 00:09.
    return formatClock(seconds, {ClockStyle::HalfAwayFromZero, ClockStyle::HoursWhenNeeded});
}

int ChapterWidget::entryAt(const QList<Chapter> &chapters, double sec)
{
    const auto after = std::upper_bound(chapters.cbegin(), chapters.cend(), sec,
                                        [](double t, const Chapter &c) { return t < c.time; });
    return int(after - chapters.cbegin()) - 1;
}

void ChapterWidget::sortChapters()
{
    std::stable_sort(chapters_.begin(), chapters_.end(),
                     [](const Chapter &a, const Chapter &b) { return a.time < b.time; });
}

void ChapterWidget::rebuildList()
{
    list_->clear();
    for (const Chapter &c : chapters_) {
        auto *item = new QListWidgetItem(QStringLiteral("%1  %2  %3")
                                             .arg(c.isBookmark ? QStringLiteral("🔖") : QStringLiteral("▶"),
                                                  timeText(c.time), c.title),
                                         list_);
        if (c.isBookmark)
            item->setForeground(QColor(QStringLiteral("#f0c040")));
    }
    countLabel_->setText(QStringLiteral("챕터 %1개").arg(chapters_.size()));
    deleteButton_->setEnabled(false);
}

void ChapterWidget::showEntries()
{
    timeline_->setChapters(chapters_, duration_);
    strip_->setChapters(chapters_);
    strip_->setCurrentIndex(entryAt(chapters_, position_));
}

void ChapterWidget::entriesChanged()
{
    sortChapters();
    fillCachedThumbnails();
    rebuildList();
    showEntries();
    scheduleThumbnails();
    emit chaptersChanged();
}

void ChapterWidget::loadChapters()
{
    if (!core_)
        return;
    setEngineChapters(core_->property(MpvProperty::ChapterList).toList());
}

void ChapterWidget::setEngineChapters(const QVariantList &list)
{
    chapters_.erase(std::remove_if(chapters_.begin(), chapters_.end(),
                                   [](const Chapter &c) { return !c.isBookmark; }),
                    chapters_.end());
    for (const QVariant &element : list) {
        const QVariantMap map = element.toMap();
        Chapter c;
        c.time = map.value(QStringLiteral("time"), 0.0).toDouble();
        // libmpv reports an empty title for a chapter the file does not name.
        const QString title = map.value(QStringLiteral("title")).toString();
        c.title = title.isEmpty() ? QStringLiteral("챕터 %1").arg(chapters_.size() + 1) : title;
        chapters_.append(c);
    }
    entriesChanged();
}

void ChapterWidget::addBookmark(double sec)
{
    Chapter c;
    c.time = sec;
    c.title = QStringLiteral("북마크 ") + timeText(sec);
    c.isBookmark = true;
    chapters_.append(c);
    entriesChanged();
}

void ChapterWidget::removeBookmark(int idx)
{
    if (idx < 0 || idx >= chapters_.size() || !chapters_.at(idx).isBookmark)
        return;
    chapters_.removeAt(idx);
    entriesChanged();
}

void ChapterWidget::jumpToChapter(int idx)
{
    if (idx >= 0 && idx < chapters_.size())
        emit seekRequested(chapters_.at(idx).time);
}

void ChapterWidget::onPositionChanged(double sec)
{
    // The position is kept for bookmarks at once; the timeline and the strip
    // follow it only while the page can be seen, and catch up when it can.
    position_ = sec;
    positionShown_->request();
}

void ChapterWidget::showPosition()
{
    timeline_->setPosition(position_);
    strip_->setCurrentIndex(entryAt(chapters_, position_));
}

void ChapterWidget::setDuration(double seconds)
{
    duration_ = seconds;
    timeline_->setChapters(chapters_, duration_);
}

void ChapterWidget::generateThumbnails(const QString &filePath)
{
    // A detection of the file the player has left would add its scenes to
    // the new file's list.
    if (filePath != mediaFilePath_) {
        stopSceneDetection(QString());
        sceneStatus_->clear(); // what was found, or failed, was in the file before
    }
    mediaFilePath_ = filePath;
    // Frames come from files on this computer only: a stream or a share
    // would be read again from the network for every tile.
    const bool local = QDir::isAbsolutePath(filePath) && !filePath.contains(QLatin1String("://"));
    thumbnailer_->setFile(local ? filePath : QString());
    // Tiles of the last file (bookmarks stay across files) show this one's
    // frames, or the placeholder until they are made.
    fillCachedThumbnails();
    showEntries();
    scheduleThumbnails();
}

void ChapterWidget::fillCachedThumbnails()
{
    for (Chapter &c : chapters_)
        c.thumbnail = thumbnailer_->cached(c.time);
}

void ChapterWidget::scheduleThumbnails()
{
    thumbnailTimer_.start();
}

void ChapterWidget::requestThumbnails()
{
    // Nobody looks at a hidden page: no ffmpeg runs for it.
    if (!isVisible() || chapters_.isEmpty() || thumbnailer_->file().isEmpty())
        return;
    const qreal ratio = strip_->devicePixelRatioF();
    thumbnailer_->setSize(QSize(qRound(ThumbnailStrip::TileWidth * ratio), qRound(ThumbnailStrip::TileHeight * ratio)),
                          ratio);
    // The tiles in view first, then a screen's worth after and before them.
    const int left = stripScroll_->horizontalScrollBar()->value();
    const int right = left + stripScroll_->viewport()->width();
    QList<int> shown;
    for (int i = 0; i < chapters_.size(); ++i) {
        const int x = strip_->tileLeft(i);
        if (x + ThumbnailStrip::TileWidth > left && x < right)
            shown.append(i);
    }
    if (shown.isEmpty())
        return;
    const int span = int(shown.size());
    QList<int> order = shown;
    for (int i = shown.last() + 1; i < std::min<int>(int(chapters_.size()), shown.last() + 1 + span); ++i)
        order.append(i);
    for (int i = shown.first() - 1; i >= std::max(0, shown.first() - span); --i)
        order.append(i);
    QList<double> times;
    for (int i : std::as_const(order)) {
        if (chapters_.at(i).thumbnail.isNull() && !thumbnailer_->isKnown(chapters_.at(i).time))
            times.append(chapters_.at(i).time);
    }
    thumbnailer_->request(times);
}

void ChapterWidget::placeThumbnail(const QString &file, double time, const QImage &image)
{
    if (file != thumbnailer_->file() || image.isNull())
        return;
    for (int i = 0; i < chapters_.size(); ++i) {
        if (sameMillisecond(chapters_.at(i).time, time)) {
            chapters_[i].thumbnail = image;
            strip_->setThumbnail(i, image);
        }
    }
}

void ChapterWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    scheduleThumbnails();
}

void ChapterWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    scheduleThumbnails(); // more (or other) tiles may be in view
}

QList<double> ChapterWidget::keptSceneTimes(const QList<double> &reported)
{
    QList<double> kept;
    double lastKept = -kSceneSpacing;
    for (double t : reported) {
        if (t - lastKept >= kSceneSpacing) {
            kept.append(t);
            lastKept = t;
        }
    }
    return kept;
}

QList<double> ChapterWidget::fallbackSceneTimes(double duration)
{
    QList<double> times;
    for (double t = kFallbackSpacing; t < duration; t += kFallbackSpacing)
        times.append(t);
    return times;
}

QStringList ChapterWidget::sceneDetectArguments(const QString &filePath, double threshold)
{
    // Only the picture is read: decoding the sound as well made ffmpeg give
    // up on a long stretch without a cut ("Too many packets buffered"), as
    // the sound waited for a first picture that the filter never let through.
    // The scene filter sits on a branch of its own, and every frame still
    // reaches the (null) output: the position ffmpeg reports ("time=") then
    // follows the file, not the last cut found, and shows the progress.
    // "-vsync vfr" is deprecated in favour of "-fps_mode" but still honoured.
    return {QStringLiteral("-i"),
            filePath,
            QStringLiteral("-an"),
            QStringLiteral("-sn"),
            QStringLiteral("-dn"),
            QStringLiteral("-vf"),
            QStringLiteral("split[scan][out];[scan]select='gt(scene,%1)',showinfo,nullsink;[out]null")
                .arg(threshold, 0, 'f', 2),
            QStringLiteral("-vsync"),
            QStringLiteral("vfr"),
            QStringLiteral("-f"),
            QStringLiteral("null"),
            QStringLiteral("-")};
}

void ChapterWidget::detectScenes(const QString &filePath)
{
    stopSceneDetection(QString());
    if (filePath.isEmpty())
        return;
    // ffmpeg takes its input on its command line, which every user of the
    // computer can read: an address with a password or a query value (a
    // token, whatever its name) never goes there.
    if (redactAddress(filePath) != filePath) {
        sceneStatus_->setText(QStringLiteral("인증 정보(비밀번호나 토큰)가 담긴 주소는 장면 감지에 쓸 수 없습니다."));
        return;
    }
    const QString ffmpeg = ProgramLocator::locate(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        sceneStatus_->setText(ProgramLocator::notFoundMessage(QStringLiteral("ffmpeg")));
        return;
    }
    // A disabled button hands its focus on, and the page's scroll area
    // scrolls to wherever that lands (the list at the bottom): the focus
    // goes to 취소 beside the progress instead, which keeps both in view.
    cancelButton_->setVisible(true);
    if (window()->focusWidget() == detectButton_)
        cancelButton_->setFocus(Qt::OtherFocusReason);
    detectButton_->setEnabled(false);
    detectButton_->setText(kDetectingText);
    sceneStatus_->setText(kDetectingText);
    sceneOutput_.clear();
    reportedScenes_.clear();

    auto *process = new QProcess(this);
    sceneProcess_ = process;
    process->setProcessChannelMode(QProcess::MergedChannels);
    connect(process, &QProcess::finished, this, &ChapterWidget::onSceneDetectFinished);
    // Read as it comes: a long film prints a progress line many times a
    // second, which would otherwise pile up until the end.
    connect(process, &QProcess::readyReadStandardOutput, this, [this] { readSceneOutput(false); });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        // A program that never started never reports `finished`.
        if (error == QProcess::FailedToStart && process == sceneProcess_)
            endSceneDetection(QStringLiteral("ffmpeg을 실행할 수 없습니다: ") + process->errorString());
    });
    if (!ProgramLocator::start(*process, ffmpeg, sceneDetectArguments(filePath, sceneThreshold_)))
        endSceneDetection(QStringLiteral("ffmpeg을 실행할 수 없습니다."));
}

void ChapterWidget::readSceneOutput(bool atEnd)
{
    if (!sceneProcess_)
        return;
    sceneOutput_ += sceneProcess_->readAll();
    // Only whole lines: a number cut at the end of a read would be misread.
    // ffmpeg ends its progress lines with a carriage return.
    qsizetype end = -1;
    for (qsizetype i = sceneOutput_.size() - 1; i >= 0; --i) {
        if (sceneOutput_.at(i) == '\n' || sceneOutput_.at(i) == '\r') {
            end = i;
            break;
        }
    }
    if (atEnd)
        end = sceneOutput_.size() - 1;
    if (end < 0)
        return;
    const QString text = QString::fromLocal8Bit(sceneOutput_.constData(), end + 1);
    sceneOutput_.remove(0, end + 1);

    const SceneOutput output = parseSceneOutput(text);
    reportedScenes_ += output.sceneTimes;
    if (output.readSeconds >= 0 && !atEnd)
        sceneStatus_->setText(sceneProgressText(output.readSeconds, duration_));
}

ChapterWidget::SceneOutput ChapterWidget::parseSceneOutput(const QString &text)
{
    SceneOutput output;
    static const QRegularExpression ptsTime(QStringLiteral("pts_time:(\\d+\\.?\\d*)"));
    for (auto it = ptsTime.globalMatch(text); it.hasNext();) {
        // Too many digits to be a number is no time at all.
        const double t = it.next().captured(1).toDouble();
        if (std::isfinite(t))
            output.sceneTimes.append(t);
    }

    static const QRegularExpression progress(QStringLiteral("time=(\\d+):(\\d{2}):(\\d{2}(?:\\.\\d+)?)"));
    QRegularExpressionMatch last;
    for (auto it = progress.globalMatch(text); it.hasNext();)
        last = it.next();
    if (last.hasMatch())
        output.readSeconds = last.captured(1).toInt() * 3600.0 + last.captured(2).toInt() * 60.0
            + last.captured(3).toDouble();
    return output;
}

QString ChapterWidget::sceneProgressText(double done, double duration)
{
    QString line = QStringLiteral("분석 중... %1").arg(timeText(done));
    if (duration > 0.0)
        line += QStringLiteral(" / %1 (%2%)")
                    .arg(timeText(duration))
                    .arg(int(std::clamp(done * 100.0 / duration, 0.0, 100.0)));
    return line;
}

void ChapterWidget::onSceneDetectFinished(int exitCode, QProcess::ExitStatus status)
{
    if (!sceneProcess_ || sender() != sceneProcess_)
        return;
    readSceneOutput(true);
    // A run that failed (an unreadable file, a crash) found nothing and
    // says so; the scenes of an earlier run stay.
    if (status != QProcess::NormalExit || exitCode != 0) {
        endSceneDetection(QStringLiteral("장면 감지 실패: ffmpeg 종료 코드 %1").arg(exitCode));
        return;
    }
    const QList<double> kept = keptSceneTimes(reportedScenes_);
    endSceneDetection(kept.isEmpty() ? QStringLiteral("장면 전환을 찾지 못했습니다.")
                                     : QStringLiteral("장면 %1개를 찾았습니다.").arg(kept.size()));
    replaceScenes(kept);
}

void ChapterWidget::replaceScenes(const QList<double> &times)
{
    chapters_.erase(std::remove_if(chapters_.begin(), chapters_.end(),
                                   [](const Chapter &c) { return c.isScene; }),
                    chapters_.end());
    QList<double> scenes = times;
    if (scenes.isEmpty() && chapters_.isEmpty())
        scenes = fallbackSceneTimes(duration_);
    int number = 1;
    for (double t : scenes) {
        Chapter c;
        c.time = t;
        c.title = QStringLiteral("장면 %1").arg(number++);
        c.isScene = true;
        chapters_.append(c);
    }
    entriesChanged();
}

void ChapterWidget::endSceneDetection(const QString &status)
{
    if (QProcess *process = sceneProcess_) {
        sceneProcess_ = nullptr;
        // Freed once it has ended, so nothing here waits for it.
        ProgramLocator::discard(process, this);
    }
    sceneOutput_.clear();
    reportedScenes_.clear();
    detectButton_->setEnabled(true);
    detectButton_->setText(kDetectText);
    // The same when 취소 goes: its focus returns to the button it came from.
    if (window()->focusWidget() == cancelButton_)
        detectButton_->setFocus(Qt::OtherFocusReason);
    cancelButton_->setVisible(false);
    sceneStatus_->setText(status);
}

void ChapterWidget::stopSceneDetection(const QString &reason)
{
    if (sceneProcess_)
        endSceneDetection(reason);
}
