#include "music/LyricsWidget.h"

#include "base/FileNames.h"
#include "base/SettingsStores.h"
#include "engine/TextFileCodec.h"
#include "base/StoredNumber.h"
#include "kit/SeenGate.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QtConcurrent>

#include <algorithm>
#include <cmath>

namespace {

const QString kIdleText = QStringLiteral("파일을 열어주세요");
const QString kNotFoundText = QStringLiteral("가사를 찾을 수 없습니다");
const QString kUnreadableText = QStringLiteral("가사를 읽을 수 없습니다");
const QString kSearchingText = QStringLiteral("AI 가사 검색 중...");
const QString kSyncedText = QStringLiteral("AI 가사 ✦");
const QString kUnsyncedText = QStringLiteral("AI 가사 (비동기화)");
const QString kInstrumentalText = QStringLiteral("연주곡 (가사 없음)");
const QString kLocalFileText = QStringLiteral("LRC 파일");

constexpr int kHeaderHeight = 44;
const QColor kBackground(13, 13, 13, 220);
// The page's frame: a rounded rectangle of this radius with a 1-pixel line.
constexpr int kFrameRadius = 8;
constexpr int kFade = 56; // the lines fade out over this many pixels at both ends
// The searching indicator in the header, the part its pulse repaints.
const QRect kSearchingBox(84, 10, 130, 20);

// The row style by distance from the current line.
struct RowStyle
{
    int pixelSize;
    int weight;
    int alpha;
};

RowStyle rowStyle(int distance)
{
    switch (distance) {
    case 0:
        return {18, 700, 255};
    case 1:
        return {15, 400, 178};
    case 2:
        return {13, 400, 127};
    case 3:
        return {12, 400, 76};
    default:
        return {11, 400, 45};
    }
}

// A side-car file's timed lines, and whether its bytes fit no code page
// (TextFileCodec's lossy): such lines would show as wrong letters.
struct SideCar
{
    QList<LyricLine> lines;
    bool unreadable = false;
};

SideCar readSideCar(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // In its own encoding (a CP949 file from a Korean program, a Shift-JIS
    // or Latin-1 one included); a longer file is cut, maybe inside a character.
    const QByteArray bytes = file.read(LyricsWidget::MaxSideCarBytes);
    const TextFileCodec::Decoded decoded = TextFileCodec::decode(bytes, file.atEnd());
    return {LyricsService::parseLrc(decoded.text), decoded.lossy};
}

} // namespace

// The area below the header where the lines scroll: a widget of its own, so
// that a scroll step repaints it alone and never the header with its offset
// control. It keeps clear of the frame's rounded corners; over a known
// backdrop it paints the backdrop and the page's frame itself and is opaque.
// A class of its own (not a plain QWidget), so that a view's catch-all style
// sheet gives it no background.
class LyricsWidget::LinesView : public QWidget
{
    Q_OBJECT

public:
    explicit LinesView(LyricsWidget *page)
        : QWidget(page)
        , page_(page)
    {
        setObjectName(QStringLiteral("lyricsLines"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

    void setBackdrop(const QColor &colour)
    {
        backdrop_ = colour.isValid() && colour.alpha() == 255 ? colour : QColor();
        setAttribute(Qt::WA_OpaquePaintEvent, backdrop_.isValid());
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        if (backdrop_.isValid())
            painter.fillRect(rect(), backdrop_);
        painter.translate(-pos()); // the page's coordinates
        // As the page paints itself (the frame's bottom line runs through
        // here), then what lies below the header.
        if (backdrop_.isValid())
            page_->paintFrame(painter);
        page_->paintBody(painter);
    }

private:
    LyricsWidget *page_;
    QColor backdrop_;
};

LyricsWidget::LyricsWidget(QWidget *parent, LyricsService *service)
    : QWidget(parent)
    , service_(service ? service : new LyricsService(this))
    , statusText_(kIdleText)
    , blinkTimer_(new QTimer(this))
    , scrollTimer_(new QTimer(this))
{
    setObjectName(QStringLiteral("musicLyricsPage"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setAutoFillBackground(false);
    blinkTimer_->setInterval(Timing{}.blinkMs);
    scrollTimer_->setInterval(Timing{}.scrollMs);
    scrollTimer_->setTimerType(Qt::PreciseTimer);
    connect(blinkTimer_, &QTimer::timeout, this, &LyricsWidget::onAiBlinkTick);
    connect(scrollTimer_, &QTimer::timeout, this, &LyricsWidget::onScrollTick);
    lineShown_ = new SeenGate(this, [this] { showLine(); });
    lineShown_->onSeenChanged([this](bool seen) { onSeenChanged(seen); });
    connect(service_, &LyricsService::found, this, [this](const QList<LyricLine> &lines, bool synced) {
        setLines(lines);
        showFound(synced ? kSyncedText : kUnsyncedText);
    });
    connect(service_, &LyricsService::instrumental, this,
            [this] { settle(Unavailable, kInstrumentalText, 0.0f); });
    connect(service_, &LyricsService::notFound, this, &LyricsWidget::showNotFound);
    buildOffsetControl();
    linesView_ = new LinesView(this);
    linesView_->lower(); // never over the header's controls
}

void LyricsWidget::setBackdrop(const QColor &colour)
{
    linesView_->setBackdrop(colour);
}

QWidget *LyricsWidget::linesView() const
{
    return linesView_;
}

QRect LyricsWidget::linesArea() const
{
    // Between the frame's rounded corners (the lines and the current row's
    // highlight start that far in), down to the page's bottom.
    return QRect(kFrameRadius, kHeaderHeight, std::max(0, width() - 2 * kFrameRadius),
                 std::max(0, height() - kHeaderHeight));
}

void LyricsWidget::setTiming(const Timing &timing)
{
    blinkTimer_->setInterval(timing.blinkMs);
    scrollTimer_->setInterval(timing.scrollMs);
}

bool LyricsWidget::isScrolling() const
{
    return scrollTimer_->isActive();
}

bool LyricsWidget::isBlinking() const
{
    return blinkTimer_->isActive();
}

QString LyricsWidget::offsetKey(const QString &filePath)
{
    return QStringLiteral("lrc_offset/")
        + QString::fromLatin1(QCryptographicHash::hash(filePath.toUtf8(), QCryptographicHash::Md5).toHex());
}

void LyricsWidget::loadOffset(const QString &filePath)
{
    offsetFile_ = filePath;
    if (filePath.isEmpty()) {
        offsetMs_ = 0.0;
        showOffset();
        return;
    }
    // "nan" or "inf" in the file is no offset.
    offsetMs_ = StoredNumber::read(SettingsStores::account(), offsetKey(filePath), 0.0);
    showOffset();
}

void LyricsWidget::setOffsetMs(double offsetMs)
{
    if (!std::isfinite(offsetMs))
        return;
    const double seconds = (positionMs_ - offsetMs_) / 1000.0;
    offsetMs_ = offsetMs;
    if (!offsetFile_.isEmpty()) {
        QSettings account = SettingsStores::account();
        if (offsetMs_ == 0.0)
            account.remove(offsetKey(offsetFile_));
        else
            account.setValue(offsetKey(offsetFile_), offsetMs_);
    }
    showOffset();
    setPosition(seconds);
}

void LyricsWidget::buildOffsetControl()
{
    offsetControl_ = new QWidget(this);
    offsetControl_->setObjectName(QStringLiteral("lyricsOffsetControl"));
    offsetControl_->setStyleSheet(QStringLiteral(
        "QPushButton{background:#151F20;color:#A3B1B0;border:1px solid #2B3B3C;border-radius:6px;"
        "padding:0 8px;font-size:11px;}"
        "QPushButton:hover{color:#F2F7F6;border-color:#00D4B4;}"
        "QLabel{color:#A3B1B0;font-size:11px;background:transparent;}"));
    auto *row = new QHBoxLayout(offsetControl_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const auto makeStep = [this](const QString &text, const QString &name, const QString &tip, double step) {
        auto *button = new QPushButton(text, offsetControl_);
        button->setObjectName(name);
        button->setToolTip(tip);
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedHeight(22);
        connect(button, &QPushButton::clicked, this, [this, step] { setOffsetMs(offsetMs_ + step); });
        return button;
    };
    row->addWidget(makeStep(QStringLiteral("−0.5초"), QStringLiteral("lyricsOffsetLater"),
                            QStringLiteral("가사를 0.5초 늦게 표시"), -OffsetStepMs));
    offsetLabel_ = new QLabel(offsetControl_);
    offsetLabel_->setObjectName(QStringLiteral("lyricsOffsetLabel"));
    offsetLabel_->setToolTip(QStringLiteral("이 파일의 가사 싱크 (+는 가사를 먼저 표시)"));
    row->addWidget(offsetLabel_);
    row->addWidget(makeStep(QStringLiteral("+0.5초"), QStringLiteral("lyricsOffsetSooner"),
                            QStringLiteral("가사를 0.5초 먼저 표시"), OffsetStepMs));
    showOffset();
}

void LyricsWidget::showOffset()
{
    if (!offsetLabel_)
        return;
    const double seconds = offsetMs_ / 1000.0;
    offsetLabel_->setText(QStringLiteral("싱크 %1%2초")
                              .arg(seconds > 0 ? QStringLiteral("+") : QString())
                              .arg(seconds, 0, 'f', 1));
    offsetControl_->adjustSize();
    offsetControl_->move(width() - offsetControl_->width() - 12, 9);
}

void LyricsWidget::clearLyrics()
{
    ++generation_;
    service_->cancel();

    lines_.clear();
    currentIndex_ = -1;
    hasLines_ = false;
    scrollPos_ = scrollTarget_ = 0.0;
    scrollTimer_->stop();
    state_ = Idle;
    blinkTimer_->stop();
    blinkAlpha_ = 0.0f;
    statusText_ = kIdleText;
    title_.clear();
    artist_.clear();
    album_.clear();
    durationSec_ = 0.0;
    update();
}

void LyricsWidget::loadLyrics(const QString &title, const QString &artist, const QString &filePath,
                              double durationSec, const QString &album)
{
    clearLyrics();

    title_ = title;
    artist_ = artist;
    album_ = album;
    durationSec_ = durationSec;

    // An address (a catalogue song streamed over http) has no folder to
    // hold a side-car file.
    if (filePath.isEmpty() || FileNames::hasScheme(filePath)) {
        askService();
        return;
    }
    // Beside the media file, with the same name up to its last suffix.
    const QFileInfo media(filePath);
    const QString sideCar = media.dir().filePath(media.completeBaseName() + QStringLiteral(".lrc"));
    // Read and parsed on the pool: the GUI thread never waits on the disk.
    const quint64 generation = generation_;
    auto *watcher = new QFutureWatcher<SideCar>(this);
    connect(watcher, &QFutureWatcher<SideCar>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        const SideCar read = watcher->result();
        if (generation == generation_ && read.unreadable && !read.lines.isEmpty()) {
            settle(Unavailable, kUnreadableText, 0.0f); // lyrics, but in letters no code page gives
            return;
        }
        onSideCarRead(generation, read.lines);
    });
    watcher->setFuture(QtConcurrent::run(readSideCar, sideCar));
}

void LyricsWidget::onSideCarRead(quint64 generation, const QList<LyricLine> &lines)
{
    if (generation != generation_)
        return; // a later track has started over
    if (lines.isEmpty()) {
        askService(); // a side-car without timed lines is ignored
        return;
    }
    setLines(lines);
    settle(LocalFile, kLocalFileText, 1.0f);
}

void LyricsWidget::askService()
{
    if (title_.isEmpty()) {
        showNotFound();
        return;
    }
    statusText_ = kSearchingText;
    state_ = Searching;
    blinkOn_ = true;
    blinkAlpha_ = 1.0f;
    if (lineShown_->isSeen())
        blinkTimer_->start();
    update();
    service_->find({title_, artist_, album_, durationSec_});
}

void LyricsWidget::setLines(const QList<LyricLine> &lines)
{
    lines_ = lines;
    hasLines_ = !lines_.isEmpty();
    // The position may already be past some lines: the highlight follows it
    // at the next position report.
}

void LyricsWidget::showNotFound()
{
    settle(Unavailable, kNotFoundText, 0.0f);
}

void LyricsWidget::showFound(const QString &text)
{
    settle(Online, text, 1.0f);
}

void LyricsWidget::settle(LyricsState state, const QString &text, float alpha)
{
    statusText_ = text;
    state_ = state;
    blinkTimer_->stop();
    blinkAlpha_ = alpha;
    update();
}

void LyricsWidget::setPosition(double seconds)
{
    positionMs_ = seconds * 1000.0 + offsetMs_;
    lineShown_->request();
}

void LyricsWidget::showLine()
{
    // The last line that starts at or before the position.
    const auto after = std::upper_bound(lines_.cbegin(), lines_.cend(), positionMs_,
                                        [](double position, const LyricLine &line) { return position < line.timeMs; });
    const int index = int(after - lines_.cbegin()) - 1;
    if (index == currentIndex_)
        return;
    currentIndex_ = index;
    if (index >= 0) {
        scrollTarget_ = index * RowHeight + RowHeight / 2.0;
        if (!scrollTimer_->isActive())
            scrollTimer_->start();
    }
    linesView_->update();
}

// Out of sight the page neither scrolls nor blinks; back in sight it shows
// where the song is now, at once, not a scroll from where it was.
void LyricsWidget::onSeenChanged(bool seen)
{
    if (!seen) {
        scrollTimer_->stop();
        blinkTimer_->stop();
        return;
    }
    scrollPos_ = scrollTarget_;
    if (state_ == Searching)
        blinkTimer_->start();
    update();
}

void LyricsWidget::onScrollTick()
{
    if (std::abs(scrollTarget_ - scrollPos_) < 0.5) {
        scrollPos_ = scrollTarget_;
        scrollTimer_->stop();
    } else {
        scrollPos_ += (scrollTarget_ - scrollPos_) * 0.15;
    }
    linesView_->update();
}

void LyricsWidget::onAiBlinkTick()
{
    blinkAlpha_ = blinkOn_ ? 0.3f : 1.0f;
    blinkOn_ = !blinkOn_;
    update(kSearchingBox);
}

void LyricsWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    showOffset(); // keeps the control at the top right
    linesView_->setGeometry(linesArea());
    update();
}

void LyricsWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);

    paintFrame(painter);
    paintHeader(painter);
    // The lines' own widget draws what lies inside it; the fades reach over
    // the frame's sides too.
    if (hasLines_) {
        painter.setClipRegion(QRegion(rect()) - linesView_->geometry());
        paintFades(painter);
    }
}

void LyricsWidget::paintFrame(QPainter &painter)
{
    QPainterPath frame;
    frame.addRoundedRect(QRectF(0, 0, width() - 1, height() - 1), kFrameRadius, kFrameRadius);
    painter.fillPath(frame, kBackground);
    painter.setPen(QColor(50, 50, 50));
    painter.drawPath(frame);
}

void LyricsWidget::paintBody(QPainter &painter)
{
    if (hasLines_) {
        paintLines(painter);
        return;
    }
    QFont font = this->font();
    font.setPixelSize(14);
    painter.setFont(font);
    painter.setPen(QColor(80, 80, 80));
    painter.drawText(QRect(0, kHeaderHeight, width(), height() - kHeaderHeight), Qt::AlignCenter, statusText_);
}

void LyricsWidget::paintHeader(QPainter &painter)
{
    QFont titleFont = font();
    titleFont.setPixelSize(12);
    titleFont.setWeight(QFont::Weight(700));
    painter.setFont(titleFont);
    painter.setPen(QColor(170, 170, 170));
    painter.drawText(QRect(16, 12, 60, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("LYRICS"));

    QFont statusFont = font();
    statusFont.setPixelSize(10);
    statusFont.setWeight(QFont::Weight(400));
    painter.setFont(statusFont);
    const Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    switch (state_) {
    case Searching: {
        const int boxAlpha = int(blinkAlpha_ * 60);
        const int dotAlpha = int(blinkAlpha_ * 255);
        painter.fillRect(kSearchingBox, QColor(0, 180, 160, boxAlpha));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 200, 180, dotAlpha));
        painter.drawEllipse(QPointF(92, 20), 4, 4);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QColor(0, 200, 180, dotAlpha));
        painter.drawText(QRect(100, 10, 110, 20), align, kSearchingText);
        break;
    }
    case Online:
        painter.fillRect(QRect(84, 10, 90, 20), QColor(0, 180, 100, 40));
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 220, 120));
        painter.drawEllipse(QPointF(92, 20), 3, 3);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QColor(0, 220, 120));
        painter.drawText(QRect(100, 10, 80, 20), align, statusText_);
        break;
    case LocalFile:
        painter.setPen(QColor(100, 160, 255));
        painter.drawText(QRect(84, 10, 100, 20), align, QStringLiteral("📄 ") + statusText_);
        break;
    case Unavailable:
        painter.setPen(QColor(80, 80, 80));
        painter.drawText(QRect(84, 10, 160, 20), align, statusText_);
        break;
    case Idle:
        break;
    }
}

void LyricsWidget::paintLines(QPainter &painter)
{
    const QRect area(0, kHeaderHeight, width(), height() - kHeaderHeight);
    painter.save();
    painter.setClipRect(area);
    const int firstTop = area.top() + area.height() / 2 - int(scrollPos_);
    // Rows lying wholly more than a row above the area are skipped without
    // being looked at: a long song costs no more than a short one.
    int first = 0;
    const int skipBelow = area.top() - RowHeight; // a row whose bottom is above this is skipped
    if (firstTop + RowHeight < skipBelow)
        first = std::min<int>(int(lines_.size()), (skipBelow - firstTop - RowHeight) / RowHeight);
    QFont rowFont = font();
    int fontKey = -1;
    for (int i = first; i < lines_.size(); ++i) {
        const int top = firstTop + i * RowHeight;
        if (top + RowHeight < skipBelow)
            continue;
        if (top > area.bottom() + RowHeight)
            break;
        const QRect row(area.left(), top, area.width(), RowHeight);
        if (i == currentIndex_)
            painter.fillRect(QRect(area.left() + 8, top, area.width() - 16, RowHeight), QColor(0, 200, 180, 22));
        const RowStyle style = rowStyle(std::abs(i - currentIndex_));
        if (style.pixelSize != fontKey) {
            rowFont.setPixelSize(style.pixelSize);
            rowFont.setWeight(QFont::Weight(style.weight));
            painter.setFont(rowFont);
            fontKey = style.pixelSize;
        }
        painter.setPen(QColor(255, 255, 255, style.alpha));
        painter.drawText(row.adjusted(16, 0, -16, 0), Qt::AlignCenter | Qt::TextSingleLine, lines_.at(i).text);
    }
    painter.restore();
    paintFades(painter);
}

void LyricsWidget::paintFades(QPainter &painter)
{
    const QRect area(0, kHeaderHeight, width(), height() - kHeaderHeight);
    QColor clear = kBackground;
    clear.setAlpha(0);
    QLinearGradient topFade(0, area.top(), 0, area.top() + kFade);
    topFade.setColorAt(0, kBackground);
    topFade.setColorAt(1, clear);
    painter.fillRect(QRect(0, area.top(), width(), kFade), topFade);
    QLinearGradient bottomFade(0, area.bottom() + 1 - kFade, 0, area.bottom() + 1);
    bottomFade.setColorAt(0, clear);
    bottomFade.setColorAt(1, kBackground);
    painter.fillRect(QRect(0, area.bottom() + 1 - kFade, width(), kFade), bottomFade);
}

#include "LyricsWidget.moc"
