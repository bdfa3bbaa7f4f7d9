// The one way subtitle files reach libmpv: side-car files through
// SideCarSubtitles, every other file through addSubtitle(); both pass
// SubtitleBounds first.
#include "engine/MpvCore.h"

#include "base/FileNames.h"
#include "base/SerialWorker.h"
#include "engine/MpvNames.h"
#include "engine/OwnTextTracks.h"
#include "engine/SideCarSubtitles.h"
#include "engine/SubtitleBounds.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <QtDebug>

#include <mpv/client.h>

namespace {

// The checks run one at a time, so files are added in the order asked.
QThreadPool *checks()
{
    static SerialWorker pool;
    return &pool;
}

} // namespace

void MpvCore::startSideCarSubtitles()
{
    // Called on a hook thread; the engine's shutdown takes the notice away
    // before this object can go.
    sideCars_ = new SideCarSubtitles([this](const QString &message) {
        QMetaObject::invokeMethod(this, [this, message] { Q_EMIT errorOccurred(message); }, Qt::QueuedConnection);
    });
    if (!sideCars_->start(mpv_)) {
        // libmpv then loads side-car subtitles itself, their events unchecked.
        qWarning() << "[MPV] 옆 자막 확인 훅 등록 실패";
        delete sideCars_;
        sideCars_ = nullptr;
    }
    ownTracks_ = new OwnTextTracks(
        [this](const QString &message) {
            QMetaObject::invokeMethod(this, [this, message] { Q_EMIT errorOccurred(message); }, Qt::QueuedConnection);
        },
        timing_.subtitleLookMs);
    if (!ownTracks_->start(mpv_)) {
        // libmpv's filters then hold those tracks alone.
        qWarning() << "[MPV] 파일 자체 자막 확인 훅 등록 실패";
        delete ownTracks_;
        ownTracks_ = nullptr;
    }
}

bool MpvCore::subtitlePickGoesAhead(const char *property, const QVariant &value)
{
    if (!ownTracks_)
        return true;
    bool numbered = false;
    qint64 id = value.toLongLong(&numbered);
    if (!numbered)
        id = -1; // "no" or "auto": no track waits to come on any more
    QString reason;
    switch (ownTracks_->pick(property, id, &reason)) {
    case OwnTextTracks::Pick::Allow:
        return true;
    case OwnTextTracks::Pick::Refused:
        Q_EMIT errorOccurred(reason);
        return false;
    case OwnTextTracks::Pick::Later:
        // The track showing goes off; the one chosen comes on once read.
        writes_.write(property, QStringLiteral("no"));
        return false;
    }
    return true;
}

void MpvCore::onSubtitleTrackChange(const mpv_event_property &prop)
{
    if (!ownTracks_ || prop.format != MPV_FORMAT_STRING || !prop.data)
        return;
    bool numbered = false;
    const qint64 id = QByteArray(*static_cast<char *const *>(prop.data)).toLongLong(&numbered);
    if (!numbered)
        return;
    QString reason;
    switch (ownTracks_->selected(prop.name, id, &reason)) {
    case OwnTextTracks::Pick::Allow:
        return;
    case OwnTextTracks::Pick::Refused:
        Q_EMIT errorOccurred(reason);
        break;
    case OwnTextTracks::Pick::Later:
        break;
    }
    writes_.write(prop.name, QStringLiteral("no"));
}

void MpvCore::addSubtitle(const QStringList &args, std::function<void(bool)> done)
{
    const auto fail = [&done] {
        if (done)
            done(false);
    };
    const qsizetype at = args.indexOf(QString::fromLatin1(MpvCommand::SubAdd));
    if (!initialized_ || at < 0 || at + 1 >= args.size()) {
        fail();
        return;
    }
    const QString given = args.at(at + 1);
    const QString file = given.startsWith(QLatin1String("file://"), Qt::CaseInsensitive) ? QUrl(given).toLocalFile()
                         : FileNames::hasScheme(given)                                   ? QString()
                                                                                         : given;
    if (file.isEmpty()) {
        // Nothing can be checked of an address before libmpv has read it whole.
        Q_EMIT errorOccurred(SubtitleBounds::addressReason(given));
        fail();
        return;
    }
    auto *watcher = new QFutureWatcher<SubtitleBounds::Prepared>(this);
    connect(watcher, &QFutureWatcher<SubtitleBounds::Prepared>::finished, this,
            [this, watcher, args, at, file, done = std::move(done)] {
                watcher->deleteLater();
                const SubtitleBounds::Prepared prepared = watcher->result();
                if (prepared.verdict == SubtitleBounds::Prepared::Verdict::Refused || !initialized_) {
                    if (!prepared.reason.isEmpty()) {
                        qWarning().noquote() << "[Subtitle]" << prepared.reason;
                        Q_EMIT errorOccurred(prepared.reason);
                    }
                    if (done)
                        done(false);
                    return;
                }
                QStringList handed = args;
                handed[at + 1] = prepared.path;
                const SubtitleBounds::Changes changes = prepared.changes;
                sendCommandAsync(handed, [this, done, file, changes](bool added) {
                    if (done)
                        done(added);
                    // After the caller's own notice of the file, which it replaces.
                    if (added && changes.any())
                        Q_EMIT errorOccurred(SubtitleBounds::cutNotice(file, changes));
                });
            });
    watcher->setFuture(QtConcurrent::run(checks(), [file] { return SubtitleBounds::prepare(file); }));
}
