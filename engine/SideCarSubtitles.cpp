/*
 * Finds subtitle files beside a local video and gives them to libmpv in place of its own side-car
 * search, through two hooks run as each file loads. The on_load hook ranks the folder's files by
 * how closely their names match the media's, checks each through SubtitleBounds and keeps the
 * result in pending_. The later on_preloaded hook takes that list, adds every file as a track and,
 * when no track was chosen, selects the best one. mode_ and pending_ are shared with the hooks
 * under mutex_, the notice callback under noticeMutex_.
 */
#include "engine/SideCarSubtitles.h"

#include "base/FileNames.h"
#include "engine/HiFiEngine.h"
#include "engine/MpvNames.h"
#include "engine/MpvRead.h"
#include "engine/SubtitleBounds.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QtDebug>

#include <mpv/client.h>

#include <algorithm>

namespace {

// The language a name ends in ("movie.ko" gives "ko"): two or three letters
// after the last dot.
QString languageOf(const QString &nameWithoutSuffix)
{
    // Example: "movie.ko" has its dot at 5 and gives "ko"; "movie.part" has a four-letter tail and
    // so no language; a name without a dot has none.
    const qsizetype dot = nameWithoutSuffix.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return {};
    const QString tail = nameWithoutSuffix.mid(dot + 1);
    if (tail.size() < 2 || tail.size() > 3)
        return {};
    for (const QChar c : tail) {
        // Only ASCII letters count, so a tail such as "x2" carries no language.
        if (c.unicode() > 127 || !c.isLetter())
            return {};
    }
    return tail;
}

// The local file a libmpv path names, or empty for an address.
QString localFile(const QString &path)
{
    if (path.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
        return QUrl(path).toLocalFile();
    if (path.isEmpty() || FileNames::hasScheme(path))
        return {};
    return QFileInfo(path).absoluteFilePath();
}

} // namespace

SideCarSubtitles::SideCarSubtitles(Notice notice)
    : notice_(std::move(notice))
    , load_("side-car-subtitles", "on_load", 0, [this](mpv_handle *client) { onLoad(client); })
    , preloaded_("side-car-subtitles-add", "on_preloaded", 0, [this](mpv_handle *client) { onPreloaded(client); })
    , editLists_([this](const QString &message) { tell(message); })
{
}

void SideCarSubtitles::setNotice(Notice notice)
{
    const std::lock_guard<std::mutex> lock(noticeMutex_);
    notice_ = std::move(notice);
}

void SideCarSubtitles::tell(const QString &message)
{
    // The callback runs while noticeMutex_ is held, so it must not call setNotice or tell itself.
    const std::lock_guard<std::mutex> lock(noticeMutex_);
    if (notice_)
        notice_(message);
}

SideCarSubtitles::~SideCarSubtitles()
{
    stop();
}

bool SideCarSubtitles::start(mpv_handle *core)
{
    // preloaded_ starts first; if either of the others fails, load_ and preloaded_ are stopped
    // again, so a false return leaves neither hook running.
    if (!preloaded_.start(core))
        return false;
    if (load_.start(core) && editLists_.start(core))
        return true;
    load_.stop();
    preloaded_.stop();
    return false;
}

void SideCarSubtitles::stop()
{
    // The reverse of start's order.
    editLists_.stop();
    load_.stop();
    preloaded_.stop();
}

void SideCarSubtitles::setMode(const QString &mode)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    mode_ = mode;
}

QStringList SideCarSubtitles::find(const QString &mediaPath, const QString &mode,
                                   const QStringList &preferred)
{
    // Each mode sets how loose a match may be: "exact" 0, "fuzzy" 1, "all" 2; any other mode, "no"
    // included, finds nothing.
    const int fuzz = mode == QLatin1String("exact") ? 0 : mode == QLatin1String("fuzzy") ? 1
                     : mode == QLatin1String("all") ? 2 : -1;
    if (fuzz < 0)
        return {};
    const QFileInfo media(mediaPath);
    const QString base = media.completeBaseName();
    const QDir dir = media.absoluteDir();
    // Hidden files are listed too; this list also serves to find a VobSub's index beside its .sub.
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden);
    struct Ranked
    {
        int priority;
        QString name;
        QString path;
    };
    QList<Ranked> ranked;
    for (const QString &name : names) {
        const QFileInfo info(dir.filePath(name));
        // Lyrics (".lrc") are the lyrics view's, beside a video too.
        const QString suffix = info.suffix().toLower();
        if (!SubtitleBounds::isSubtitleFile(name) || suffix == QLatin1String("lrc"))
            continue;
        // A VobSub's pictures (.sub) come with its index (.idx).
        if (suffix == QLatin1String("sub") && (names.contains(info.completeBaseName() + QStringLiteral(".idx"))
                                               || names.contains(info.completeBaseName() + QStringLiteral(".IDX"))))
            continue;
        const QString stem = info.completeBaseName();
        int priority = 0;
        QString language;
        // Priority bits, highest first: 32 same stem, 16 stem plus one language tag, 8 that tag
        // matches a preferred language, 4 stem contains the media's name, 1 any subtitle in "all"
        // mode. For "Movie.mkv" in fuzzy mode with "ko" preferred: "movie.srt" scores 32|4 = 36,
        // "Movie.ko.srt" 16|8|4 = 28, "Old Movie.srt" 4.
        if (stem.compare(base, Qt::CaseInsensitive) == 0)
            priority |= 32;
        if (stem.startsWith(base, Qt::CaseInsensitive)) {
            language = languageOf(stem);
            // The size check gives 16 only when the tag follows the name directly:
            // "Movie.extra.ko" keeps "ko" for bit 8 but gets no 16.
            if (!language.isEmpty() && stem.size() == base.size() + 1 + language.size())
                priority |= 16;
            if (!language.isEmpty() && fuzz >= 1
                && std::any_of(preferred.begin(), preferred.end(), [&](const QString &wanted) {
                       // An empty preferred entry would match every language, so it is skipped;
                       // "en" matches "eng" by prefix.
                       return !wanted.isEmpty() && language.startsWith(wanted, Qt::CaseInsensitive);
                   }))
                priority |= 8;
        }
        if (fuzz >= 1 && stem.contains(base, Qt::CaseInsensitive))
            priority |= 4;
        if (fuzz >= 2)
            priority |= 1;
        // Files that matched nothing, and the media file itself, are left out.
        if (priority == 0 || info.absoluteFilePath() == media.absoluteFilePath())
            continue;
        ranked.append({priority, name, info.absoluteFilePath()});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
        // Higher priority first; equal ones by name, compared case-sensitively, so the order is
        // the same on every call.
        return a.priority != b.priority ? a.priority > b.priority : a.name < b.name;
    });
    QStringList found;
    for (const Ranked &r : ranked)
        found << r.path;
    return found;
}

void SideCarSubtitles::onLoad(mpv_handle *client)
{
    QString mode;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // pending_ is cleared first so a list from an earlier file is never added to this one,
        // even when this file loads nothing.
        pending_.clear();
        mode = mode_;
    }
    if (mode == QLatin1String("no"))
        return;
    // libmpv loads nothing beside this file itself; put back at its end.
    mpv_set_property_string(client, "file-local-options/sub-auto", "no");
    const QString media = localFile(mpvReadString(client, MpvProperty::Path));
    // Addresses and audio files get no side-car subtitles.
    if (media.isEmpty() || HiFiEngine::isAudioFile(media))
        return;
    const QStringList preferred = mpvReadString(client, MpvProperty::Slang).split(QLatin1Char(','), Qt::SkipEmptyParts);
    QList<Pending> pending;
    for (const QString &file : find(media, mode, preferred)) {
        // The path kept may be the shortened copy SubtitleBounds made, while the title stays the
        // original file's name.
        const SubtitleBounds::Prepared prepared = SubtitleBounds::prepare(file);
        if (prepared.verdict == SubtitleBounds::Prepared::Verdict::Refused) {
            qWarning().noquote() << "[Subtitle]" << prepared.reason;
            tell(prepared.reason);
            continue;
        }
        if (prepared.changes.any()) {
            qInfo().noquote() << "[Subtitle] 대사를 줄인 사본으로 불러옴: 자름" << prepared.changes.cut << "개, 뺌"
                              << prepared.changes.dropped << "개";
            tell(SubtitleBounds::cutNotice(file, prepared.changes));
        }
        const QFileInfo info(file);
        pending.append({prepared.path, info.fileName(), languageOf(info.completeBaseName())});
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    // Assigned only at the end, so onPreloaded never sees a half-built list.
    pending_ = pending;
}

void SideCarSubtitles::onPreloaded(mpv_handle *client)
{
    QList<Pending> pending;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // Swapping empties pending_, so each list is added at most once.
        pending.swap(pending_);
    }
    if (pending.isEmpty())
        return;
    for (const Pending &file : pending) {
        // "auto" adds without choosing; the choice follows.
        const QByteArray path = file.path.toUtf8();
        const QByteArray title = file.title.toUtf8();
        const QByteArray language = file.language.toUtf8();
        const char *args[] = {MpvCommand::SubAdd, path.constData(), "auto", title.constData(), language.constData(),
                              nullptr};
        // A file that fails is reported and skipped; the others are still added.
        if (mpv_command(client, args) < 0)
            qWarning().noquote() << "[Subtitle] 옆 자막을 추가하지 못함:" << file.title;
    }
    // As libmpv does with its own side-car files: the best is shown unless
    // a track was chosen for this file. A file-local choice ends with it.
    if (mpvReadString(client, MpvProperty::Sid) != QLatin1String("auto"))
        return;
    // The list keeps find's order, so its first entry is the best-ranked file; its track is
    // matched by the path given to sub-add, even if that track failed to load and none is chosen.
    const QString best = pending.first().path;
    for (const QVariant &entry : mpvReadNode(client, MpvProperty::TrackList).toList()) {
        const QVariantMap track = entry.toMap();
        if (track.value(QStringLiteral("type")).toString() == QLatin1String("sub")
            && track.value(QStringLiteral("external-filename")).toString() == best) {
            const QByteArray id = track.value(QStringLiteral("id")).toString().toUtf8();
            // Set as a file-local option, the choice ends with this file.
            mpv_set_property_string(client, "file-local-options/sid", id.constData());
            return;
        }
    }
}
