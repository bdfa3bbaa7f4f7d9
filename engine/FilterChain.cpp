#include "engine/FilterChain.h"

#include "engine/MpvCore.h"
#include "engine/MpvNames.h"

#include <QPointer>
#include <QRegularExpression>
#include <QtDebug>

namespace {

// Whether the text is one libmpv filter: no comma outside brackets, quotes
// and libmpv's "%bytes%" quoting (a comma there would start a second filter,
// which would not carry the label).
bool isSingleFilter(const QByteArray &text)
{
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (quoted) {
            quoted = c != '"';
            continue;
        }
        if (c == '%') {
            qsizetype end = i + 1;
            while (end < text.size() && text.at(end) >= '0' && text.at(end) <= '9')
                ++end;
            if (end > i + 1 && end < text.size() && text.at(end) == '%') {
                i = end + text.mid(i + 1, end - i - 1).toLongLong();
                continue;
            }
        }
        if (c == '"')
            quoted = true;
        else if (c == '[')
            ++depth;
        else if (c == ']')
            depth = std::max(0, depth - 1);
        else if (c == ',' && depth == 0)
            return false;
    }
    return !quoted;
}

bool isLabel(const QString &label)
{
    static const QRegularExpression pattern(QStringLiteral("^@[A-Za-z0-9_-]+$"));
    return pattern.match(label).hasMatch();
}

} // namespace

FilterChain::FilterChain(MpvCore *core, Kind kind, QObject *parent)
    : QObject(parent)
    , core_(core)
    , kind_(kind)
{
}

QString FilterChain::propertyName() const
{
    return QLatin1String(kind_ == Kind::Audio ? MpvProperty::Af : MpvProperty::Vf);
}

int FilterChain::indexOf(const QList<Segment> &list, const QString &label)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list.at(i).label == label)
            return i;
    }
    return -1;
}

QString FilterChain::segment(const QString &label) const
{
    int i = indexOf(segments_, label);
    if (i >= 0)
        return segments_.at(i).filter;
    i = indexOf(parked_, label);
    return i >= 0 ? parked_.at(i).filter : QString();
}

QStringList FilterChain::labels() const
{
    QStringList result;
    for (const Segment &s : segments_)
        result << s.label;
    for (const Segment &s : parked_)
        result << s.label;
    return result;
}

bool FilterChain::isChainRunning() const
{
    // A selected track has its filter chain built; libmpv then checks every
    // change of the chain before taking it.
    const char *path = kind_ == Kind::Audio ? "current-tracks/audio/id" : "current-tracks/video/id";
    return core_ && core_->property(QLatin1String(path)).isValid();
}

bool FilterChain::add(const Segment &segment)
{
    return core_->commandChecked({propertyName(), QStringLiteral("add"),
                                  segment.label + QLatin1Char(':') + segment.filter});
}

void FilterChain::reportFailure(const QString &label)
{
    qWarning().noquote() << "[MPV] 필터 거부:" << propertyName() << label;
    Q_EMIT segmentFailed(label, kind_ == Kind::Audio
                                    ? QStringLiteral("오디오 필터를 적용할 수 없습니다. 필터 설정을 확인해 주세요.")
                                    : QStringLiteral("비디오 필터를 적용할 수 없습니다. 필터 설정을 확인해 주세요."));
}

bool FilterChain::setSegment(const QString &label, const QString &filter)
{
    if (filter.isEmpty())
        return removeSegment(label);
    if (!isLabel(label) || !isSingleFilter(filter.toUtf8())) {
        qWarning().noquote() << "[MPV] 필터 구간 형식 오류:" << propertyName() << label;
        reportFailure(label);
        return false;
    }
    const Segment segment{label, filter};
    const int parkedAt = indexOf(parked_, label);
    if (!core_ || !core_->isInitialized()) {
        // Put in when the engine starts.
        if (parkedAt >= 0)
            parked_[parkedAt] = segment;
        else
            parked_.append(segment);
        return true;
    }
    if (!add(segment)) {
        reportFailure(label);
        return false;
    }
    if (parkedAt >= 0)
        parked_.removeAt(parkedAt);
    const int at = indexOf(segments_, label);
    if (at >= 0)
        segments_[at] = segment;
    else
        segments_.append(segment);
    return true;
}

void FilterChain::setSegmentSoon(const QString &label, const QString &filter)
{
    // Removals, malformed text, a chain not running yet (libmpv answers at
    // once then, and has nothing to rebuild) and parked segments take the
    // waiting path.
    if (filter.isEmpty() || !isLabel(label) || !isSingleFilter(filter.toUtf8()) || !core_
        || !core_->isInitialized() || indexOf(parked_, label) >= 0 || !isChainRunning()) {
        setSegment(label, filter);
        return;
    }
    InFlight &flight = inFlight_[label];
    if (flight.count == 0) {
        const int at = indexOf(segments_, label);
        flight.accepted = at >= 0 ? std::optional<QString>(segments_.at(at).filter) : std::nullopt;
    }
    ++flight.count;
    putSegment(label, filter);
    const QPointer<FilterChain> self(this);
    core_->commandAsync({propertyName(), QStringLiteral("add"), label + QLatin1Char(':') + filter},
                        [self, label, filter](bool accepted) {
                            if (self)
                                self->settle(label, filter, accepted);
                        });
}

void FilterChain::settle(const QString &label, const QString &filter, bool accepted)
{
    const auto found = inFlight_.find(label);
    if (found == inFlight_.end())
        return; // the engine started anew since
    if (accepted)
        found->accepted = filter;
    if (--found->count <= 0) {
        // Every answer is in: the chain holds what libmpv last accepted.
        putSegment(label, found->accepted);
        inFlight_.erase(found);
    }
    if (!accepted)
        reportFailure(label);
}

void FilterChain::putSegment(const QString &label, const std::optional<QString> &filter)
{
    // Taken out after a failure at a file's start meanwhile: it goes back in
    // with the others, as the filter now known.
    if (const int parkedAt = indexOf(parked_, label); parkedAt >= 0) {
        if (filter)
            parked_[parkedAt].filter = *filter;
        else
            parked_.removeAt(parkedAt);
        return;
    }
    const int at = indexOf(segments_, label);
    if (!filter) {
        if (at >= 0)
            segments_.removeAt(at);
    } else if (at >= 0) {
        segments_[at].filter = *filter;
    } else {
        segments_.append({label, *filter});
    }
}

bool FilterChain::removeSegment(const QString &label)
{
    const int parkedAt = indexOf(parked_, label);
    if (parkedAt >= 0)
        parked_.removeAt(parkedAt);
    const int at = indexOf(segments_, label);
    if (at < 0)
        return true;
    if (core_ && core_->isInitialized()
        && !core_->commandChecked({propertyName(), QStringLiteral("remove"), label})) {
        reportFailure(label);
        return false;
    }
    segments_.removeAt(at);
    return true;
}

void FilterChain::handleLogLine(const QString &prefix, const QString &text)
{
    // libmpv gives up a track when its filter chain cannot be built as a file
    // starts (or a track is switched): the chain was accepted while nothing
    // played, and the file now plays silent (or blank). Refusals made while
    // the track runs do not end up here: libmpv keeps the old chain then.
    // A filter libavfilter cannot build as a file starts; the file itself
    // may then fail as a whole. (libmpv hands its log over only once its
    // events are read, so this can also come after the file's end.)
    if ((prefix == QLatin1String("lavfi") && text.contains(QLatin1String("parsing the filter graph failed")))
        || (prefix == QLatin1String("ffmpeg") && text.contains(QLatin1String("Error initializing filter")))) {
        buildFailedThisStart_ = true;
        return;
    }
    if (prefix != QLatin1String("cplayer"))
        return;
    const QLatin1String lost = kind_ == Kind::Audio ? QLatin1String("Audio: no audio")
                                                    : QLatin1String("Video: no video");
    if (text.trimmed() == lost)
        recoverFromStartFailure();
}

void FilterChain::recoverFromStartFailure()
{
    if (!core_ || !core_->isInitialized() || segments_.isEmpty())
        return;
    qWarning().noquote() << "[MPV]" << propertyName() << "필터 체인을 만들 수 없어 트랙이 꺼짐 → 필터 구간 재확인";
    // Take every segment out (the next file then starts clean), give the
    // track back, then put the segments in one by one while the track runs:
    // libmpv then names each it refuses.
    parkAll();
    if (!fileRunning_) {
        // Switching tracks while the file still loads can end it: once it plays.
        reselectPending_ = true;
        return;
    }
    reselectTrack();
    restoreParked();
}

void FilterChain::reselectTrack()
{
    if (core_->currentPath().isEmpty() || isChainRunning())
        return; // the file has ended (the next one starts with the track on), or the track runs
    const QString track = QLatin1String(kind_ == Kind::Audio ? MpvProperty::Aid : MpvProperty::Vid);
    // The user's choice ("auto" or a track id) is still in the option.
    const QString wanted = core_->property(QStringLiteral("options/") + track).toString();
    if (wanted.isEmpty() || wanted == QLatin1String("no"))
        return;
    // Setting the same value again would change nothing: switch off, then on.
    core_->commandChecked({QLatin1String(MpvCommand::Set), track, QStringLiteral("no")});
    core_->commandChecked({QLatin1String(MpvCommand::Set), track, wanted});
}

void FilterChain::restoreParked()
{
    if (parked_.isEmpty() || !core_ || !core_->isInitialized() || !isChainRunning())
        return;
    const QList<Segment> waiting = parked_;
    parked_.clear();
    for (const Segment &s : waiting) {
        if (add(s))
            segments_.append(s);
        else
            reportFailure(s.label);
    }
}

bool FilterChain::takeOutAfterFailedStart(bool unexplained)
{
    // libmpv's log can say the track was given up before the end arrives
    // (the order depends on when the events are read): the segments then
    // already wait, parked, for the track to come back, which it never will
    // in a file that has ended.
    const bool parkedThisStart = reselectPending_;
    const bool failed = (buildFailedThisStart_ || unexplained) && (!segments_.isEmpty() || parkedThisStart);
    buildFailedThisStart_ = false;
    if (!failed || !core_ || !core_->isInitialized())
        return false;
    reselectPending_ = false; // the restarted file selects its tracks itself
    qWarning().noquote() << "[MPV]" << propertyName() << "필터를 만들 수 없어 파일이 끝남 → 필터 없이 다시 재생";
    parkAll();
    return true;
}

void FilterChain::parkAll()
{
    const QList<Segment> out = segments_;
    for (const Segment &s : out)
        core_->commandChecked({propertyName(), QStringLiteral("remove"), s.label});
    segments_.clear();
    parked_ = out + parked_;
}

void FilterChain::handleFileStarted()
{
    fileRunning_ = false;
    buildFailedThisStart_ = false;
    reselectPending_ = false; // a new file selects its tracks itself
}

void FilterChain::handlePlaybackRestart()
{
    fileRunning_ = true;
    if (reselectPending_) {
        reselectPending_ = false;
        if (core_ && core_->isInitialized())
            reselectTrack();
    }
    restoreParked();
}

void FilterChain::handleEngineStarted()
{
    inFlight_.clear();
    // A fresh handle has empty chains: everything known goes in again. No
    // track runs yet, so libmpv takes any well-formed filter now and builds
    // it when the first file starts.
    QList<Segment> all = segments_ + parked_;
    segments_.clear();
    parked_.clear();
    for (const Segment &s : all) {
        if (add(s))
            segments_.append(s);
        else
            reportFailure(s.label);
    }
}
