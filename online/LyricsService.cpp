#include "online/LyricsService.h"

#include "base/Redaction.h"
#include "base/ServiceAddress.h"
#include "base/SettingKeys.h"
#include "engine/GuardedNetworkAccess.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QtDebug>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// The service asks every client to name itself and where it comes from.
const QByteArray kLyricsUserAgent = "Quenlark/6.4.0 (https://quenlark.app)";

constexpr double kUntimedStepMs = 3000.0;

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

// Value of a query item, every reserved character encoded: "+" and "&" in a
// title reach the service as themselves.
QByteArray encoded(const QString &value)
{
    return QUrl::toPercentEncoding(value);
}

} // namespace

LyricsService::LyricsService(QObject *parent)
    : QObject(parent)
    , network_(new GuardedNetworkAccess(this))
{
    connect(network_, &QNetworkAccessManager::finished, this, &LyricsService::onReply);
}

void LyricsService::find(const Track &track)
{
    cancel();
    track_ = track;
    if (track_.durationSec > 0.0) {
        stage_ = GetStage;
        requestGet();
    } else {
        stage_ = SearchStage;
        requestSearch();
    }
}

void LyricsService::cancel()
{
    ++generation_;
    stage_ = NoRequest;
    abortOutstanding();
}

void LyricsService::requestGet()
{
    QList<std::pair<QString, QString>> items{{QStringLiteral("track_name"), track_.title}};
    if (!track_.artist.isEmpty())
        items.append({QStringLiteral("artist_name"), track_.artist});
    if (!track_.album.isEmpty())
        items.append({QStringLiteral("album_name"), track_.album});
    items.append({QStringLiteral("duration"), QString::number(std::llround(track_.durationSec))});
    sendRequest(QStringLiteral("/api/get"), items);
}

void LyricsService::requestSearch()
{
    QList<std::pair<QString, QString>> items{{QStringLiteral("track_name"), track_.title}};
    if (!track_.artist.isEmpty())
        items.append({QStringLiteral("artist_name"), track_.artist});
    sendRequest(QStringLiteral("/api/search"), items);
}

void LyricsService::sendRequest(const QString &path, const QList<std::pair<QString, QString>> &items)
{
    QUrl url(ServiceAddress::read(SettingKeys::LyricsServiceUrl).text + path);
    // The same rule as for the maker's service: https, plain http only to
    // this machine.
    if (!ServiceAddress::isAllowed(url)) {
        qWarning() << "[Lyrics] 가사 서비스 주소가 https가 아니어서 사용하지 않습니다";
        // Answered like an unreachable service, after this call returns.
        QTimer::singleShot(0, this, [this, generation = generation_] {
            if (generation != generation_)
                return;
            stage_ = NoRequest;
            emit notFound();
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
    request.setHeader(QNetworkRequest::UserAgentHeader, kLyricsUserAgent);
    request.setTransferTimeout(); // a service that stops answering ends the search
    QNetworkReply *reply = network_->get(request);
    reply->setProperty("lyricsGeneration", generation_);
    outstanding_ = reply;
}

void LyricsService::abortOutstanding()
{
    if (QNetworkReply *reply = outstanding_.data()) {
        outstanding_.clear();
        reply->abort(); // finishes it; its generation is no longer current
    }
}

void LyricsService::onReply(QNetworkReply *reply)
{
    reply->deleteLater();
    if (reply->property("lyricsGeneration").toULongLong() != generation_ || stage_ == NoRequest)
        return; // an earlier lookup's reply
    if (reply == outstanding_.data())
        outstanding_.clear();

    if (reply->error() != QNetworkReply::NoError) {
        qInfo().noquote() << "[Lyrics] 가사 요청 실패:" << redactAddress(reply->url().toString()) << "-"
                          << reply->errorString();
        if (stage_ == GetStage) {
            searchNext();
        } else {
            stage_ = NoRequest;
            emit notFound();
        }
        return;
    }

    // Bounded as it arrived (GuardedNetworkAccess, ReplyLimits::ServiceAnswer).
    const QByteArray body = reply->readAll();
    const QJsonDocument document = QJsonDocument::fromJson(body);

    if (stage_ == GetStage && document.isObject()) {
        const QJsonObject object = document.object();
        if (object.contains(QLatin1String("code")) && object.value(QLatin1String("code")).toInt() == 404) {
            searchNext();
            return;
        }
        if (object.value(QLatin1String("instrumental")).toBool()) {
            stage_ = NoRequest;
            emit instrumental();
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
    stage_ = NoRequest;
    emit notFound();
}

bool LyricsService::takeLyrics(const QJsonObject &object)
{
    const QString synced = object.value(QLatin1String("syncedLyrics")).toString();
    if (!synced.isEmpty()) {
        const QList<LyricLine> parsed = parseLrc(synced);
        if (!parsed.isEmpty()) {
            stage_ = NoRequest;
            emit found(parsed, true);
            return true;
        }
    }
    const QString plain = object.value(QLatin1String("plainLyrics")).toString();
    const QList<LyricLine> untimed = plain.isEmpty() ? QList<LyricLine>{} : untimedLines(plain);
    if (untimed.isEmpty())
        return false;
    stage_ = NoRequest;
    emit found(untimed, false);
    return true;
}

void LyricsService::searchNext()
{
    stage_ = SearchStage;
    requestSearch();
}

QList<LyricLine> LyricsService::parseLrc(const QString &text)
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

QList<LyricLine> LyricsService::untimedLines(const QString &text)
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
