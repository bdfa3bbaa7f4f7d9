#include "music/LyricsWidget.h"

#include "base/FileNames.h"
#include "base/MakerService.h"
#include "base/Redaction.h"
#include "base/SettingKeys.h"
#include "base/SettingsStores.h"
#include "engine/GuardedNetworkAccess.h"
#include "engine/TextFileCodec.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLinearGradient>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QtConcurrent>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

const QString kIdleText = QStringLiteral("파일을 열어주세요");
const QString kNotFoundText = QStringLiteral("가사를 찾을 수 없습니다");
const QString kSearchingText = QStringLiteral("AI 가사 검색 중...");
const QString kSyncedText = QStringLiteral("AI 가사 ✦");
const QString kUnsyncedText = QStringLiteral("AI 가사 (비동기화)");
const QString kInstrumentalText = QStringLiteral("연주곡 (가사 없음)");
const QString kLocalFileText = QStringLiteral("LRC 파일");

// The service asks every client to name itself and where it comes from.
const QByteArray kUserAgent = "Quenlark/6.4.0 (https://quenlark.app)";

constexpr int kHeaderHeight = 44;
constexpr double kUntimedStepMs = 3000.0;
const QColor kBackground(13, 13, 13, 220);

// The time of one tag's fraction in milliseconds: its digits are a decimal
// fraction of a second whatever their count (".5", ".50" and ".500" are all
// half a second); digits past the third are below a millisecond.
int fractionMs(QStringView digits)
{
    int ms = 0;
    for (int i = 0; i < 3; ++i) {
        ms *= 10;
        if (i < digits.size())
            ms += digits.at(i).digitValue();
    }
    return ms;
}

// One time tag "[minutes:seconds.fraction]" (or with ":" before the
// fraction), digits only, as the text writes them.
struct TimeTag
{
    double ms = 0;
    bool valid = false; // numbers too large to be a time make a tag but no time
    qsizetype end = 0;  // just past the "]"
};

// Reads digits from `at`; returns how many there were.
qsizetype readDigits(QStringView text, qsizetype at)
{
    qsizetype n = 0;
    while (at + n < text.size() && text.at(at + n) >= QLatin1Char('0') && text.at(at + n) <= QLatin1Char('9'))
        ++n;
    return n;
}

// Whether a time tag opens at `at` (the "["); fills *tag when it does.
bool readTimeTag(QStringView text, qsizetype at, TimeTag *tag)
{
    qsizetype pos = at + 1;
    const qsizetype minutesLen = readDigits(text, pos);
    if (minutesLen == 0 || pos + minutesLen >= text.size() || text.at(pos + minutesLen) != QLatin1Char(':'))
        return false;
    const QStringView minutes = text.mid(pos, minutesLen);
    pos += minutesLen + 1;
    const qsizetype secondsLen = readDigits(text, pos);
    if (secondsLen == 0 || pos + secondsLen >= text.size())
        return false;
    const QChar separator = text.at(pos + secondsLen);
    if (separator != QLatin1Char('.') && separator != QLatin1Char(':'))
        return false;
    const QStringView seconds = text.mid(pos, secondsLen);
    pos += secondsLen + 1;
    const qsizetype fractionLen = readDigits(text, pos);
    if (fractionLen == 0 || pos + fractionLen >= text.size() || text.at(pos + fractionLen) != QLatin1Char(']'))
        return false;
    const QStringView fraction = text.mid(pos, fractionLen);
    tag->end = pos + fractionLen + 1;
    // Numbers too large to be a time are not one.
    bool minutesOk = false;
    bool secondsOk = false;
    const qlonglong m = minutes.toLongLong(&minutesOk);
    const qlonglong s = seconds.toLongLong(&secondsOk);
    tag->valid = minutesOk && secondsOk && m <= 100000 && s <= 100000;
    if (tag->valid)
        tag->ms = double(m * 60 + s) * 1000.0 + fractionMs(fraction);
    return true;
}

// The milliseconds of an "[offset:+500]" tag ("+", "-" or no sign); nothing
// for another tag or a value that is not a sane number of milliseconds.
std::optional<double> offsetTag(QStringView piece)
{
    static const QLatin1String open("[offset:");
    if (!piece.startsWith(open) || !piece.endsWith(QLatin1Char(']')))
        return std::nullopt;
    const QStringView value = piece.mid(open.size(), piece.size() - open.size() - 1).trimmed();
    bool ok = false;
    const qlonglong ms = value.toLongLong(&ok);
    constexpr qlonglong kLimitMs = 24LL * 3600 * 1000; // a day: anything beyond is no offset
    if (!ok || ms < -kLimitMs || ms > kLimitMs)
        return std::nullopt;
    return double(ms);
}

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

// Value of a query item, every reserved character encoded: "+" and "&" in a
// title reach the service as themselves.
QByteArray encoded(const QString &value)
{
    return QUrl::toPercentEncoding(value);
}

QList<LyricLine> readSideCar(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // In the encoding the engine would read it in (a CP949 file from a
    // Korean program included); a longer file is cut, maybe inside a character.
    const QByteArray bytes = file.read(LyricsWidget::MaxSideCarBytes);
    return LyricsWidget::parseLrc(TextFileCodec::decode(bytes, file.atEnd()).text);
}

} // namespace

LyricsWidget::LyricsWidget(QWidget *parent)
    : QWidget(parent)
    , network_(new GuardedNetworkAccess(this))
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
    connect(network_, &QNetworkAccessManager::finished, this, &LyricsWidget::onNetworkReply);
    buildOffsetControl();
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
    const double stored = SettingsStores::account().value(offsetKey(filePath), 0.0).toDouble();
    offsetMs_ = std::isfinite(stored) ? stored : 0.0; // "nan" or "inf" in the file is no offset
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

void LyricsWidget::loadLyrics(const QString &title, const QString &artist, const QString &filePath,
                              double durationSec, const QString &album)
{
    ++generation_;
    abortOutstanding();

    lines_.clear();
    currentIndex_ = -1;
    hasLines_ = false;
    scrollPos_ = scrollTarget_ = 0.0;
    scrollTimer_->stop();
    requestStage_ = NoRequest;
    state_ = Idle;
    blinkTimer_->stop();
    blinkAlpha_ = 0.0f;
    statusText_ = kIdleText;
    update();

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
    auto *watcher = new QFutureWatcher<QList<LyricLine>>(this);
    connect(watcher, &QFutureWatcher<QList<LyricLine>>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        onSideCarRead(generation, watcher->result());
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
    blinkTimer_->start();
    update();
    if (durationSec_ > 0.0) {
        requestStage_ = GetStage;
        requestGet();
    } else {
        requestStage_ = SearchStage;
        requestSearch();
    }
}

void LyricsWidget::requestGet()
{
    QList<std::pair<QString, QString>> items{{QStringLiteral("track_name"), title_}};
    if (!artist_.isEmpty())
        items.append({QStringLiteral("artist_name"), artist_});
    if (!album_.isEmpty())
        items.append({QStringLiteral("album_name"), album_});
    items.append({QStringLiteral("duration"), QString::number(std::llround(durationSec_))});
    sendRequest(QStringLiteral("/api/get"), items);
}

void LyricsWidget::requestSearch()
{
    QList<std::pair<QString, QString>> items{{QStringLiteral("track_name"), title_}};
    if (!artist_.isEmpty())
        items.append({QStringLiteral("artist_name"), artist_});
    sendRequest(QStringLiteral("/api/search"), items);
}

void LyricsWidget::sendRequest(const QString &path, const QList<std::pair<QString, QString>> &items)
{
    QString base = SettingKeys::LyricsServiceUrl.read(SettingsStores::player()).trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QUrl url(base + path);
    // The same rule as for the maker's service: https, plain http only to
    // this machine.
    if (!MakerService::isAllowedUrl(url)) {
        qWarning() << "[Lyrics] 가사 서비스 주소가 https가 아니어서 사용하지 않습니다";
        // Answered like an unreachable service, after this call returns.
        QTimer::singleShot(0, this, [this, generation = generation_] {
            if (generation == generation_)
                showNotFound();
        });
        return;
    }
    QByteArray query;
    for (const auto &[name, value] : items) {
        if (!query.isEmpty())
            query += '&';
        query += encoded(name) + '=' + encoded(value);
    }
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, kUserAgent);
    request.setTransferTimeout(); // a service that stops answering ends the search
    QNetworkReply *reply = network_->get(request);
    reply->setProperty("lyricsGeneration", generation_);
    outstanding_ = reply;
}

void LyricsWidget::abortOutstanding()
{
    if (QNetworkReply *reply = outstanding_.data()) {
        outstanding_.clear();
        reply->abort(); // finishes it; its generation is no longer current
    }
}

void LyricsWidget::onNetworkReply(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply->property("lyricsGeneration").toULongLong() != generation_ || requestStage_ == NoRequest)
        return; // an earlier track's reply
    if (reply == outstanding_.data())
        outstanding_.clear();

    if (reply->error() != QNetworkReply::NoError) {
        qInfo().noquote() << "[Lyrics] 가사 요청 실패:" << redactAddress(reply->url().toString()) << "-"
                          << reply->errorString();
        if (requestStage_ == GetStage)
            searchNext();
        else
            showNotFound();
        return;
    }

    // Bounded as it arrived (GuardedNetworkAccess, ReplyLimits::ServiceAnswer).
    const QByteArray body = reply->readAll();
    const QJsonDocument document = QJsonDocument::fromJson(body);

    if (requestStage_ == GetStage && document.isObject()) {
        const QJsonObject object = document.object();
        if (object.contains(QLatin1String("code")) && object.value(QLatin1String("code")).toInt() == 404) {
            searchNext();
            return;
        }
        if (object.value(QLatin1String("instrumental")).toBool()) {
            settle(Unavailable, kInstrumentalText, 0.0f);
            return;
        }
        if (!takeLyrics(object))
            searchNext();
        return;
    }

    if (document.isArray()) {
        const QJsonArray results = document.array();
        for (const QJsonValue &value : results) {
            const QJsonObject object = value.toObject();
            if (!object.value(QLatin1String("instrumental")).toBool() && takeLyrics(object))
                return;
        }
    }
    showNotFound();
}

bool LyricsWidget::takeLyrics(const QJsonObject &object)
{
    const QString synced = object.value(QLatin1String("syncedLyrics")).toString();
    if (!synced.isEmpty()) {
        const QList<LyricLine> parsed = parseLrc(synced);
        if (!parsed.isEmpty()) {
            setLines(parsed);
            showFound(kSyncedText);
            return true;
        }
    }
    const QString plain = object.value(QLatin1String("plainLyrics")).toString();
    const QList<LyricLine> untimed = plain.isEmpty() ? QList<LyricLine>{} : untimedLines(plain);
    if (untimed.isEmpty())
        return false;
    setLines(untimed);
    showFound(kUnsyncedText);
    return true;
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
    requestStage_ = NoRequest;
    statusText_ = text;
    state_ = state;
    blinkTimer_->stop();
    blinkAlpha_ = alpha;
    update();
}

void LyricsWidget::searchNext()
{
    requestStage_ = SearchStage;
    requestSearch();
}

QList<LyricLine> LyricsWidget::parseLrc(const QString &text)
{
    static const QStringList metadataTags{QStringLiteral("[ti:"),     QStringLiteral("[ar:"),
                                          QStringLiteral("[al:"),     QStringLiteral("[by:"),
                                          QStringLiteral("[offset:"), QStringLiteral("[length:")};
    QList<LyricLine> lines;
    double fileOffsetMs = 0.0;
    const QStringView all(text);
    for (qsizetype start = 0; start < all.size();) {
        qsizetype end = all.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = all.size();
        const QStringView piece = all.mid(start, end - start).trimmed();
        start = end + 1;
        const qsizetype lastBracket = piece.lastIndexOf(QLatin1Char(']'));
        if (lastBracket < 0)
            continue; // no tag can close in it
        const bool metadata = std::any_of(metadataTags.cbegin(), metadataTags.cend(),
                                          [piece](const QString &tag) { return piece.startsWith(tag); });
        if (metadata) {
            if (const std::optional<double> shift = offsetTag(piece))
                fileOffsetMs = *shift;
            continue;
        }
        const QStringView lineText = piece.mid(lastBracket + 1).trimmed();
        if (lineText.isEmpty())
            continue; // tagged or not, it gives nothing
        QString shared;
        for (qsizetype at = piece.indexOf(QLatin1Char('[')); at >= 0 && at < lastBracket;
             at = piece.indexOf(QLatin1Char('['), at + 1)) {
            TimeTag tag;
            if (!readTimeTag(piece, at, &tag))
                continue;
            if (tag.valid) {
                if (shared.isNull())
                    shared = lineText.toString();
                lines.append({tag.ms, shared});
            }
            at = tag.end - 1;
        }
    }
    // The file's own offset shows every line that much sooner (a negative
    // one later), whichever line the tag stands by. A line moved before the
    // start is shown from the start: no position comes earlier.
    if (fileOffsetMs != 0.0) {
        for (LyricLine &line : lines)
            line.timeMs = std::max(0.0, line.timeMs - fileOffsetMs);
    }
    const auto earlier = [](const LyricLine &a, const LyricLine &b) { return a.timeMs < b.timeMs; };
    if (!std::is_sorted(lines.cbegin(), lines.cend(), earlier)) // most files are in order
        std::stable_sort(lines.begin(), lines.end(), earlier);
    return lines;
}

QList<LyricLine> LyricsWidget::untimedLines(const QString &text)
{
    QList<LyricLine> lines;
    const QList<QStringView> pieces = QStringView(text).split(QLatin1Char('\n'));
    for (qsizetype k = 0; k < pieces.size(); ++k) {
        const QStringView piece = pieces.at(k).trimmed();
        if (!piece.isEmpty())
            lines.append({double(k) * kUntimedStepMs, piece.toString()});
    }
    return lines;
}

void LyricsWidget::setPosition(double seconds)
{
    positionMs_ = seconds * 1000.0 + offsetMs_;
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
    update();
}

void LyricsWidget::onAiBlinkTick()
{
    blinkAlpha_ = blinkOn_ ? 0.3f : 1.0f;
    blinkOn_ = !blinkOn_;
    update();
}

void LyricsWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    showOffset(); // keeps the control at the top right
    update();
}

void LyricsWidget::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);

    QPainterPath frame;
    frame.addRoundedRect(QRectF(0, 0, width() - 1, height() - 1), 8, 8);
    painter.fillPath(frame, kBackground);
    painter.setPen(QColor(50, 50, 50));
    painter.drawPath(frame);

    paintHeader(painter);

    if (hasLines_) {
        paintLines(painter);
    } else {
        QFont font = this->font();
        font.setPixelSize(14);
        painter.setFont(font);
        painter.setPen(QColor(80, 80, 80));
        painter.drawText(QRect(0, kHeaderHeight, width(), height() - kHeaderHeight), Qt::AlignCenter,
                         statusText_);
    }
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
        painter.fillRect(QRect(84, 10, 130, 20), QColor(0, 180, 160, boxAlpha));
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

    constexpr int fade = 56;
    QColor clear = kBackground;
    clear.setAlpha(0);
    QLinearGradient topFade(0, area.top(), 0, area.top() + fade);
    topFade.setColorAt(0, kBackground);
    topFade.setColorAt(1, clear);
    painter.fillRect(QRect(0, area.top(), width(), fade), topFade);
    QLinearGradient bottomFade(0, area.bottom() + 1 - fade, 0, area.bottom() + 1);
    bottomFade.setColorAt(0, clear);
    bottomFade.setColorAt(1, kBackground);
    painter.fillRect(QRect(0, area.bottom() + 1 - fade, width(), fade), bottomFade);
}
