#include "engine/OwnTextTracks.h"

#include "base/FileNames.h"
#include "engine/EditList.h"
#include "engine/MpvNames.h"
#include "engine/MpvRead.h"
#include "engine/SubtitleBounds.h"
#include "platform/ProgramLocator.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThreadPool>
#include <QUrl>
#include <QVariant>
#include <QtDebug>

#include <mpv/client.h>

#include <algorithm>
#include <climits>

namespace {

// The text formats libmpv converts to ASS (picture subtitles carry no text
// to hold it up and are left as they are).
bool isTextCodec(const QString &codec)
{
    static const QSet<QString> text{
        QStringLiteral("subrip"),   QStringLiteral("srt"),      QStringLiteral("ass"),   QStringLiteral("ssa"),
        QStringLiteral("mov_text"), QStringLiteral("webvtt"),   QStringLiteral("text"),  QStringLiteral("subviewer"),
        QStringLiteral("subviewer1"), QStringLiteral("microdvd"), QStringLiteral("mpl2"), QStringLiteral("realtext"),
        QStringLiteral("sami"),     QStringLiteral("stl"),      QStringLiteral("jacosub"), QStringLiteral("pjs"),
        QStringLiteral("vplayer")};
    return text.contains(codec);
}

// The regular file a libmpv path names, or empty for anything else (an
// address, a pipe, a device).
QString regularFile(const QString &path)
{
    QString local;
    if (path.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        local = QUrl(path).toLocalFile();
    else if (!path.isEmpty() && !FileNames::hasScheme(path))
        local = path;
    const QFileInfo info(local);
    return !local.isEmpty() && info.isFile() ? info.absoluteFilePath() : QString();
}

QString keyOf(const QString &file)
{
    const QFileInfo info(file);
    return file + QLatin1Char('\n') + QString::number(info.size()) + QLatin1Char('\n')
           + QString::number(info.lastModified().toMSecsSinceEpoch());
}

QString verdictKey(const QString &fileKey, int stream)
{
    return fileKey + QLatin1Char('#') + QString::number(stream);
}

QString trackName(const QVariantMap &track)
{
    QString name = QLatin1Char('#') + track.value(QStringLiteral("id")).toString();
    const QString lang = track.value(QStringLiteral("lang")).toString();
    const QString title = track.value(QStringLiteral("title")).toString();
    if (!lang.isEmpty())
        name += QLatin1Char(' ') + lang;
    if (!title.isEmpty())
        name += QStringLiteral(" · ") + title;
    return name;
}

// How libmpv ranks a track's language against its "slang" list: the
// earlier the name, the better; 0 when none is the same.
int languageRank(const QStringList &preferred, const QString &lang)
{
    for (qsizetype i = 0; i < preferred.size(); ++i) {
        if (!lang.isEmpty() && preferred.at(i) == lang)
            return INT_MAX - int(i);
    }
    return 0;
}

bool flag(const QVariantMap &track, const char *key)
{
    return track.value(QLatin1String(key)).toBool();
}

// The subtitle track libmpv will pick for this file when the hook returns,
// as libmpv picks it: the one `sid` names; with "auto" a subtitle file
// before the file's own tracks, then the preferred language, then a track
// marked default, then the lowest number; and one of the file's own only
// when it is in a preferred language, marked default or forced. -1: none.
qint64 trackToBePicked(const QVariantList &trackList, const QString &sid, const QStringList &preferred)
{
    if (sid == QLatin1String("no"))
        return -1;
    bool numbered = false;
    const qint64 named = sid.toLongLong(&numbered);
    const QVariantMap *pick = nullptr;
    QList<QVariantMap> subs;
    for (const QVariant &entry : trackList) {
        const QVariantMap track = entry.toMap();
        if (track.value(QStringLiteral("type")).toString() == QLatin1String("sub"))
            subs.append(track);
    }
    const auto better = [&preferred](const QVariantMap &a, const QVariantMap &b) {
        if (flag(a, "external") != flag(b, "external"))
            return flag(a, "external");
        const int rankA = languageRank(preferred, a.value(QStringLiteral("lang")).toString());
        const int rankB = languageRank(preferred, b.value(QStringLiteral("lang")).toString());
        if (rankA != rankB)
            return rankA > rankB;
        if (flag(a, "default") != flag(b, "default"))
            return flag(a, "default");
        return a.value(QStringLiteral("id")).toLongLong() <= b.value(QStringLiteral("id")).toLongLong();
    };
    for (const QVariantMap &track : subs) {
        if (numbered && track.value(QStringLiteral("id")).toLongLong() == named)
            return named;
        if (!pick || better(track, *pick))
            pick = &track;
    }
    if (numbered || !pick)
        return -1;
    if (!flag(*pick, "external") && !languageRank(preferred, pick->value(QStringLiteral("lang")).toString())
        && !flag(*pick, "default") && !flag(*pick, "forced"))
        return -1;
    return pick->value(QStringLiteral("id")).toLongLong();
}

} // namespace

OwnTextTracks::OwnTextTracks(Notice notice, int lookLimitMs)
    : notice_(std::move(notice))
    , lookLimitMs_(lookLimitMs)
    , cancel_(std::make_shared<std::atomic_bool>(false))
    , pool_(std::make_unique<QThreadPool>())
    , preloaded_("own-text-tracks", "on_preloaded", kHookPriority,
                 [this](mpv_handle *client) { onPreloaded(client); })
{
    // One file's reads at a time are plenty; each is a whole demux pass.
    pool_->setMaxThreadCount(2);
}

OwnTextTracks::~OwnTextTracks()
{
    stop();
}

void OwnTextTracks::setNotice(Notice notice)
{
    const std::lock_guard<std::mutex> lock(noticeMutex_);
    notice_ = std::move(notice);
}

void OwnTextTracks::tell(const QString &message)
{
    qWarning().noquote() << "[Subtitle]" << message;
    const std::lock_guard<std::mutex> lock(noticeMutex_);
    if (notice_)
        notice_(message);
}

bool OwnTextTracks::start(mpv_handle *core)
{
    if (writer_ || !core)
        return false;
    writer_ = mpv_create_client(core, "own-text-tracks-switch");
    if (!writer_)
        return false;
    // It only writes: no event of libmpv waits in its queue.
    for (int id = MPV_EVENT_SHUTDOWN; id <= MPV_EVENT_HOOK; ++id)
        mpv_request_event(writer_, static_cast<mpv_event_id>(id), 0);
    if (!preloaded_.start(core)) {
        mpv_destroy(writer_);
        writer_ = nullptr;
        return false;
    }
    return true;
}

void OwnTextTracks::stop()
{
    preloaded_.stop();
    stopping_ = true;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        *cancel_ = true;
        waiting_.clear();
    }
    pool_->waitForDone();
    if (writer_) {
        mpv_destroy(writer_);
        writer_ = nullptr;
    }
}

void OwnTextTracks::onPreloaded(mpv_handle *client)
{
    QString file = regularFile(mpvReadString(client, MpvProperty::Path));
    // The subtitles an edit list names are bounded as it is opened, and no
    // reader but libmpv's takes the list itself.
    if (!file.isEmpty()) {
        QFile list(file);
        if (list.open(QIODevice::ReadOnly) && EditList::isEditListFile(list.read(EditList::kFileHeader.size() + 2)))
            file.clear();
    }
    QHash<qint64, Track> tracks;
    qint64 held = -1;
    const QVariantList trackList = mpvReadNode(client, MpvProperty::TrackList).toList();
    if (!file.isEmpty()) {
        for (const QVariant &entry : trackList) {
            const QVariantMap track = entry.toMap();
            if (track.value(QStringLiteral("type")).toString() != QLatin1String("sub") || flag(track, "external")
                || !isTextCodec(track.value(QStringLiteral("codec")).toString()))
                continue;
            bool ok = false;
            const int stream = track.value(QStringLiteral("ff-index")).toInt(&ok);
            if (ok && stream >= 0)
                tracks.insert(track.value(QStringLiteral("id")).toLongLong(), {stream, trackName(track)});
        }
    }
    if (!tracks.isEmpty()) {
        const qint64 picked =
            trackToBePicked(trackList, mpvReadString(client, MpvProperty::Sid),
                            mpvReadString(client, MpvProperty::Slang).split(QLatin1Char(','), Qt::SkipEmptyParts));
        if (tracks.contains(picked))
            held = picked;
    }

    QString refused;
    {
        const std::lock_guard<std::mutex> switching(switchMutex_);
        const std::lock_guard<std::mutex> lock(mutex_);
        ++generation_;
        // The reads of the file before go on, their verdicts kept; no track
        // of this one waits on them.
        *cancel_ = true;
        cancel_ = std::make_shared<std::atomic_bool>(false);
        reading_.clear();
        waiting_.clear();
        file_ = tracks.isEmpty() ? QString() : file;
        fileKey_ = tracks.isEmpty() ? QString() : keyOf(file);
        tracks_ = tracks;
        if (held < 0)
            return;
        const auto known = verdicts_.constFind(verdictKey(fileKey_, tracks_.value(held).stream));
        if (known != verdicts_.constEnd() && known->shown)
            return;
        if (known != verdicts_.constEnd())
            refused = known->reason;
        else
            waiting_.append({MpvProperty::Sid, held});
        if (refused.isEmpty())
            startLook(held);
    }
    // Until the read ends; libmpv puts the option back at the file's end.
    mpv_set_property_string(client, "file-local-options/sid", "no");
    if (!refused.isEmpty())
        tell(refused);
}

void OwnTextTracks::startLook(qint64 id)
{
    const Track track = tracks_.value(id);
    const QString key = verdictKey(fileKey_, track.stream);
    if (reading_.contains(key) || stopping_)
        return;
    reading_.insert(key);
    const quint64 generation = generation_;
    const QString file = file_;
    const int limit = lookLimitMs_;
    std::shared_ptr<std::atomic_bool> cancel = cancel_;
    pool_->start([this, generation, key, id, file, track, limit, cancel] {
        const Look found = look(file, track.stream, track.name, limit, *cancel);
        finish(generation, key, id, found);
    });
}

void OwnTextTracks::finish(quint64 generation, const QString &key, qint64 id, const Look &look)
{
    QList<Waiting> ready;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (look.kept)
            verdicts_.insert(key, look);
        if (generation != generation_ || stopping_)
            return; // another file plays: nothing of it waits on this
        reading_.remove(key);
        for (qsizetype i = 0; i < waiting_.size();) {
            if (waiting_.at(i).id == id)
                ready.append(waiting_.takeAt(i));
            else
                ++i;
        }
    }
    if (ready.isEmpty())
        return;
    if (!look.shown) {
        tell(look.reason);
        return;
    }
    for (const Waiting &waiting : ready) {
        // The track still held off by this class (a pick in between would
        // have taken it off the waiting list); a new file starting meanwhile
        // runs through the hook, which waits for nothing of ours.
        if (mpvReadString(writer_, waiting.property.constData()) != QLatin1String("no"))
            continue;
        const std::lock_guard<std::mutex> switching(switchMutex_);
        if (generation != generation_)
            return;
        const QByteArray value = QByteArray::number(id);
        mpv_set_property_string(writer_, waiting.property.constData(), value.constData());
    }
}

OwnTextTracks::Pick OwnTextTracks::pick(const char *property, qint64 id, QString *reason)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    waiting_.removeIf([property](const Waiting &waiting) { return waiting.property == property; });
    return judge(property, id, reason);
}

OwnTextTracks::Pick OwnTextTracks::selected(const char *property, qint64 id, QString *reason)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    waiting_.removeIf([property, id](const Waiting &waiting) { return waiting.property == property && waiting.id != id; });
    return judge(property, id, reason);
}

OwnTextTracks::Pick OwnTextTracks::judge(const char *property, qint64 id, QString *reason)
{
    const auto track = tracks_.constFind(id);
    if (track == tracks_.constEnd())
        return Pick::Allow;
    const auto known = verdicts_.constFind(verdictKey(fileKey_, track->stream));
    if (known != verdicts_.constEnd()) {
        if (known->shown)
            return Pick::Allow;
        if (reason)
            *reason = known->reason;
        return Pick::Refused;
    }
    if (std::none_of(waiting_.cbegin(), waiting_.cend(),
                     [property, id](const Waiting &waiting) { return waiting.property == property && waiting.id == id; }))
        waiting_.append({QByteArray(property), id});
    startLook(id);
    return Pick::Later;
}

OwnTextTracks::Look OwnTextTracks::look(const QString &file, int stream, const QString &track, int limitMs,
                                        const std::atomic_bool &cancel)
{
    Look result;
    const auto fault = [&](SubtitleBounds::OwnTrackFault what, bool kept) {
        result.shown = false;
        result.reason = SubtitleBounds::ownTrackNotice(track, what);
        result.kept = kept;
        return result;
    };
    const QString ffmpeg = ProgramLocator::locate(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        return fault(SubtitleBounds::OwnTrackFault::Unchecked, false);
    QProcess process;
    ProgramLocator::runInBackground(process);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // The track alone, converted to ASS as libmpv converts it; "file:" so no
    // name is read as another protocol.
    const QStringList args{QStringLiteral("-nostdin"), QStringLiteral("-v"),   QStringLiteral("error"),
                           QStringLiteral("-i"),       QStringLiteral("file:") + file,
                           QStringLiteral("-map"),     QStringLiteral("0:%1").arg(stream),
                           QStringLiteral("-c:s"),     QStringLiteral("ass"),  QStringLiteral("-f"),
                           QStringLiteral("ass"),      QStringLiteral("pipe:1")};
    if (!ProgramLocator::start(process, ffmpeg, args))
        return fault(SubtitleBounds::OwnTrackFault::Unchecked, false);
    QElapsedTimer clock;
    clock.start();
    const auto end = [&process] {
        process.kill();
        process.waitForFinished(-1);
    };

    QByteArray pending; // the bytes after the last line end
    QByteArray errors;
    QList<SubtitleBounds::ShownSpan> spans;
    bool longEvent = false;
    const auto take = [&](const QByteArray &bytes) {
        pending += bytes;
        const qsizetype lastEnd = pending.lastIndexOf('\n');
        if (lastEnd >= 0) {
            QByteArray lines = pending.left(lastEnd + 1);
            pending.remove(0, lastEnd + 1);
            qsizetype start = 0;
            for (qsizetype at = lines.indexOf('\n'); at >= 0; at = lines.indexOf('\n', start)) {
                if (at - start > SubtitleBounds::kMaxOwnEventBytes)
                    longEvent = true;
                start = at + 1;
            }
            spans += SubtitleBounds::shownSpans(QString::fromUtf8(lines));
        }
        if (pending.size() > SubtitleBounds::kMaxOwnEventBytes)
            longEvent = true;
    };
    for (;;) {
        if (cancel || clock.elapsed() > limitMs) {
            end();
            return fault(SubtitleBounds::OwnTrackFault::Unchecked, false);
        }
        const bool more = process.waitForReadyRead(50);
        take(process.readAllStandardOutput());
        // Only its last words matter; no more is kept.
        errors = (errors + process.readAllStandardError()).right(4096);
        if (longEvent) {
            end();
            return fault(SubtitleBounds::OwnTrackFault::LongEvent, true);
        }
        if (spans.size() > SubtitleBounds::kMaxOwnEvents) {
            end();
            return fault(SubtitleBounds::OwnTrackFault::Crowd, true);
        }
        if (!more && process.state() == QProcess::NotRunning)
            break;
    }
    take(process.readAllStandardOutput() + '\n');
    errors = (errors + process.readAllStandardError()).right(4096);
    // ffmpeg converts an event into a buffer of 1 MiB and gives up on a
    // longer one.
    if (longEvent || errors.contains("Buffer too small for ASS event"))
        return fault(SubtitleBounds::OwnTrackFault::LongEvent, true);
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return fault(SubtitleBounds::OwnTrackFault::Unchecked, true);
    if (SubtitleBounds::mostShownAtOnce(spans) > SubtitleBounds::kMaxShownChars)
        return fault(SubtitleBounds::OwnTrackFault::Crowd, true);
    result.shown = true;
    return result;
}
