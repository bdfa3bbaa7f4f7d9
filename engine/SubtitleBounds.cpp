#include "engine/SubtitleBounds.h"

#include "base/DisplayText.h"
#include "base/FileNames.h"
#include "engine/EditList.h"
#include "engine/TextFileCodec.h"
#include "platform/PrivateTemp.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <langinfo.h>
#include <functional>
#include <optional>
#include <queue>
#include <utility>
#include <vector>

namespace {

constexpr int kMax = SubtitleBounds::kMaxEventChars;
// How much of a file's start tells its format.
constexpr qsizetype kSniffChars = 64 * 1024;
// A cue's number line ("12") sits before its timing line; anything longer is text.
constexpr qsizetype kCueNumberChars = 32;
const QChar kEllipsis(0x2026);

enum class Family { Lines, Cues, Tags };

struct Shape
{
    Family family = Family::Lines;
    QString tag; // the marker of an event for Tags, lower case
};

bool containsNoCase(QStringView text, QLatin1String what)
{
    return text.indexOf(what, 0, Qt::CaseInsensitive) >= 0;
}

// A SubRip or WebVTT timing line ("00:00:01,000 --> 00:00:02,000"), or
// SubViewer's ("00:00:01.00,00:00:02.00").
bool isTimingLine(QStringView line)
{
    if (line.size() > kMax)
        return false; // no timing line is that long; it is cut as text
    if (line.contains(QLatin1String("-->")))
        return true;
    static const QRegularExpression subViewer(
        QStringLiteral("^\\s*\\d{1,2}:\\d{2}:\\d{2}[.,]\\d{1,3}\\s*,\\s*\\d{1,2}:\\d{2}:\\d{2}[.,]\\d{1,3}\\s*$"));
    return line.size() < 64 && subViewer.match(line).hasMatch();
}

Shape shapeOf(const QString &text, const QString &suffix)
{
    const QString ext = suffix.toLower();
    const QStringView head = QStringView(text).left(kSniffChars);
    if (ext == QLatin1String("ass") || ext == QLatin1String("ssa") || containsNoCase(head, QLatin1String("[script info]"))
        || containsNoCase(head, QLatin1String("[events]")))
        return {Family::Lines, {}};
    if (ext == QLatin1String("smi") || ext == QLatin1String("sami") || containsNoCase(head, QLatin1String("<sami")))
        return {Family::Tags, QStringLiteral("<sync")};
    if (ext == QLatin1String("rt") || containsNoCase(head, QLatin1String("<window")))
        return {Family::Tags, QStringLiteral("<time")};
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0)
            end = text.size();
        if (isTimingLine(QStringView(text).mid(start, end - start)))
            return {Family::Cues, {}};
        start = end + 1;
    }
    return {Family::Lines, {}};
}

// Appends at most `budget` characters of `piece` (never half a surrogate
// pair), with "…" when it is cut; returns whether it was.
bool appendCut(QString &out, QStringView piece, qsizetype budget)
{
    if (piece.size() <= budget) {
        out += piece;
        return false;
    }
    qsizetype keep = std::max<qsizetype>(0, budget - 1);
    if (keep > 0 && piece.at(keep - 1).isHighSurrogate())
        --keep;
    out += piece.left(keep);
    out += kEllipsis;
    return true;
}

struct TextLine
{
    QStringView text;
    bool last = false; // the text ends without a line end
};

QList<TextLine> splitLines(const QString &text)
{
    QList<TextLine> lines;
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf(QLatin1Char('\n'), start);
        if (end < 0) {
            lines.append({QStringView(text).mid(start), true});
            break;
        }
        lines.append({QStringView(text).mid(start, end - start), false});
        start = end + 1;
    }
    return lines;
}

void appendLineEnd(QString &out, const TextLine &line)
{
    if (!line.last)
        out += QLatin1Char('\n');
}

// Each line is an event: each is cut on its own.
SubtitleBounds::Bounded boundLines(const QString &text)
{
    SubtitleBounds::Bounded result;
    result.text.reserve(std::min<qsizetype>(text.size(), 16 * 1024 * 1024));
    for (const TextLine &line : splitLines(text)) {
        if (appendCut(result.text, line.text, kMax))
            ++result.changes.cut;
        appendLineEnd(result.text, line);
    }
    return result;
}

// An event's text runs from its timing line to the next one; the number
// line right before a timing line belongs to the next cue and is kept.
SubtitleBounds::Bounded boundCues(const QString &text)
{
    SubtitleBounds::Bounded result;
    const QList<TextLine> lines = splitLines(text);
    qsizetype budget = kMax; // what the current event may still take
    bool cut = false;        // the current event was cut
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const TextLine &line = lines.at(i);
        if (isTimingLine(line.text)) {
            result.text += line.text;
            appendLineEnd(result.text, line);
            budget = kMax;
            cut = false;
            continue;
        }
        const bool numberOfNextCue = i + 1 < lines.size() && isTimingLine(lines.at(i + 1).text)
                                     && line.text.size() <= kCueNumberChars;
        if (numberOfNextCue) {
            // A cut event still ends with the blank line its format wants.
            if (cut && !result.text.endsWith(QLatin1String("\n\n")))
                result.text += QLatin1Char('\n');
            result.text += line.text;
            appendLineEnd(result.text, line);
            continue;
        }
        if (cut)
            continue; // the rest of an event already cut
        if (line.text.size() + 1 <= budget) {
            result.text += line.text;
            appendLineEnd(result.text, line);
            budget -= line.text.size() + 1;
            continue;
        }
        appendCut(result.text, line.text, std::max<qsizetype>(budget, 1));
        result.text += QLatin1Char('\n');
        cut = true;
        ++result.changes.cut;
    }
    return result;
}

// An event runs from one tag (<SYNC ...>, <time ...>) to the next; what
// comes before the first tag is the header, cut line by line.
SubtitleBounds::Bounded boundTags(const QString &text, const QString &tag)
{
    QList<qsizetype> starts;
    for (qsizetype at = text.indexOf(tag, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(tag, at + tag.size(), Qt::CaseInsensitive))
        starts.append(at);
    const qsizetype headerEnd = starts.isEmpty() ? text.size() : starts.first();
    SubtitleBounds::Bounded result = boundLines(text.left(headerEnd));
    for (qsizetype i = 0; i < starts.size(); ++i) {
        const qsizetype end = i + 1 < starts.size() ? starts.at(i + 1) : text.size();
        if (appendCut(result.text, QStringView(text).mid(starts.at(i), end - starts.at(i)), kMax)) {
            result.text += QLatin1Char('\n');
            ++result.changes.cut;
        }
    }
    return result;
}

// One event of a bounded text: where it lies and when it shows, in the
// file's own unit (milliseconds, or MicroDVD's frames); compared only with
// the events of the same file.
struct TimedEvent
{
    qsizetype begin = 0;
    qsizetype end = 0;
    qint64 from = 0;
    qint64 to = 0;
    // Where its text starts: what libass lays out runs from there to `end`
    // (not its number, timing line or fields).
    qsizetype textBegin = 0;
};

// The characters of an event's text that libass draws: its style tags
// ("{\an8\blur3}", many to a typeset sign) are read, not drawn. An
// unclosed "{" counts with what follows it.
qsizetype drawnChars(QStringView text)
{
    qsizetype drawn = 0;
    qsizetype at = 0;
    while (at < text.size()) {
        const qsizetype open = text.indexOf(QLatin1Char('{'), at);
        if (open < 0)
            return drawn + text.size() - at;
        drawn += open - at;
        const qsizetype close = text.indexOf(QLatin1Char('}'), open + 1);
        if (close < 0)
            return drawn + text.size() - open;
        at = close + 1;
    }
    return drawn;
}

// "H:MM:SS.cc", "MM:SS,mmm" or "SS.mmm" in milliseconds; -1 when it is none.
qint64 clockMs(QStringView text)
{
    text = text.trimmed();
    if (text.isEmpty() || text.size() > 32)
        return -1;
    qsizetype fractionAt = text.size();
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        if (text.at(i) == QLatin1Char('.') || text.at(i) == QLatin1Char(',')) {
            fractionAt = i;
            break;
        }
    }
    qint64 ms = 0;
    const QStringView fraction = text.mid(std::min(fractionAt + 1, text.size()));
    for (qsizetype i = 0; i < 3; ++i) {
        ms *= 10;
        if (i < fraction.size()) {
            if (!fraction.at(i).isDigit())
                return -1;
            ms += fraction.at(i).digitValue();
        }
    }
    const QList<QStringView> parts = text.left(fractionAt).split(QLatin1Char(':'));
    if (parts.size() > 3)
        return -1;
    qint64 seconds = 0;
    for (const QStringView part : parts) {
        bool ok = false;
        const qint64 value = part.trimmed().toLongLong(&ok);
        if (!ok || value < 0 || value > 1000000)
            return -1;
        seconds = seconds * 60 + value;
    }
    return seconds * 1000 + ms;
}

// The span of a timing line ("a --> b", SubViewer's "a,b"); empty when unreadable.
std::optional<std::pair<qint64, qint64>> cueTimes(QStringView line)
{
    QStringView from;
    QStringView to;
    const qsizetype arrow = line.indexOf(QLatin1String("-->"));
    if (arrow >= 0) {
        from = line.left(arrow);
        to = line.mid(arrow + 3).trimmed();
        const qsizetype space = to.indexOf(QLatin1Char(' '));
        if (space >= 0)
            to = to.left(space);
    } else {
        // SubViewer: the comma between the two clocks is the one after a fraction.
        const qsizetype comma = line.indexOf(QLatin1Char(','), line.indexOf(QLatin1Char('.')));
        if (comma < 0)
            return std::nullopt;
        from = line.left(comma);
        to = line.mid(comma + 1);
    }
    const qint64 start = clockMs(from);
    const qint64 end = clockMs(to);
    if (start < 0 || end < 0)
        return std::nullopt;
    return std::make_pair(start, end);
}

// The events of a text of timed cues, each from its number line (or timing
// line) to the next one's.
QList<TimedEvent> timedCues(const QString &text)
{
    QList<TimedEvent> events;
    const QList<TextLine> lines = splitLines(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (!isTimingLine(lines.at(i).text))
            continue;
        const auto times = cueTimes(lines.at(i).text);
        qsizetype begin = lines.at(i).text.data() - text.constData();
        if (i > 0 && !lines.at(i - 1).text.trimmed().isEmpty() && lines.at(i - 1).text.size() <= kCueNumberChars
            && !isTimingLine(lines.at(i - 1).text))
            begin = lines.at(i - 1).text.data() - text.constData();
        if (!events.isEmpty())
            events.last().end = begin;
        const qsizetype textBegin = lines.at(i).text.data() - text.constData() + lines.at(i).text.size() + 1;
        events.append({begin, text.size(), times ? times->first : -1, times ? times->second : -1, textBegin});
    }
    return events;
}

// The events of a text of one event per line that carry their end: ASS and
// SSA dialogue (its start and end where the format line puts them),
// MicroDVD's "{from}{to}" and MPL2's "[from][to]".
QList<TimedEvent> timedLines(const QString &text)
{
    static const QRegularExpression framed(QStringLiteral("^\\s*[\\{\\[](\\d{1,12})[\\}\\]][\\{\\[](\\d{1,12})[\\}\\]]"));
    QList<TimedEvent> events;
    qsizetype startField = 1;
    qsizetype endField = 2;
    qsizetype fieldCount = 10; // the text is the last
    for (const TextLine &line : splitLines(text)) {
        const QStringView trimmed = line.text.trimmed();
        const qsizetype begin = line.text.data() - text.constData();
        const qsizetype end = begin + line.text.size() + (line.last ? 0 : 1);
        if (trimmed.startsWith(QLatin1String("format:"), Qt::CaseInsensitive)) {
            const QList<QStringView> names = trimmed.mid(7).split(QLatin1Char(','));
            fieldCount = names.size();
            for (qsizetype i = 0; i < names.size(); ++i) {
                if (names.at(i).trimmed().compare(QLatin1String("start"), Qt::CaseInsensitive) == 0)
                    startField = i;
                else if (names.at(i).trimmed().compare(QLatin1String("end"), Qt::CaseInsensitive) == 0)
                    endField = i;
            }
            continue;
        }
        if (trimmed.startsWith(QLatin1String("dialogue:"), Qt::CaseInsensitive)) {
            // Only the fields before the text matter; the text may hold commas.
            const QList<QStringView> fields = trimmed.mid(9).left(256).split(QLatin1Char(','));
            const qsizetype last = std::max(startField, endField);
            const qint64 from = last < fields.size() ? clockMs(fields.at(startField)) : -1;
            const qint64 to = last < fields.size() ? clockMs(fields.at(endField)) : -1;
            // The text is the last field: it follows the commas after the others.
            qsizetype textAt = line.text.indexOf(QLatin1Char(':')) + 1;
            for (qsizetype k = 1; k < fieldCount && textAt > 0; ++k) {
                textAt = line.text.indexOf(QLatin1Char(','), textAt);
                textAt = textAt < 0 ? 0 : textAt + 1; // too few fields: the whole line counts
            }
            events.append({begin, end, from, to, begin + textAt});
            continue;
        }
        if (!trimmed.startsWith(QLatin1Char('{')) && !trimmed.startsWith(QLatin1Char('[')))
            continue;
        const QRegularExpressionMatch match = framed.match(line.text.left(64).toString());
        if (match.hasMatch())
            events.append({begin, end, match.capturedView(1).toLongLong(), match.capturedView(2).toLongLong(),
                           begin + match.capturedLength(0)});
    }
    return events;
}

// Leaves out of `text` each event that would make the text drawn at one
// instant longer than kMaxShownChars, keeping the earlier ones; returns how
// many it left out. An event whose times cannot be read is kept: libmpv
// cannot place it either.
int dropCrowded(QString &text, const QList<TimedEvent> &events)
{
    QList<qsizetype> order(events.size());
    for (qsizetype i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return events.at(a).from < events.at(b).from; });
    using Showing = std::pair<qint64, qsizetype>; // when it ends, its length
    std::priority_queue<Showing, std::vector<Showing>, std::greater<>> showing;
    qsizetype shown = 0;
    QList<bool> dropped(events.size(), false);
    int count = 0;
    for (const qsizetype index : order) {
        const TimedEvent &event = events.at(index);
        if (event.from < 0 || event.to <= event.from)
            continue; // never on screen, or not placed
        while (!showing.empty() && showing.top().first <= event.from) {
            shown -= showing.top().second;
            showing.pop();
        }
        const qsizetype textBegin = std::clamp(event.textBegin, event.begin, event.end);
        const qsizetype length = drawnChars(QStringView(text).mid(textBegin, event.end - textBegin));
        if (shown + length > SubtitleBounds::kMaxShownChars) {
            dropped[index] = true;
            ++count;
            continue;
        }
        showing.push({event.to, length});
        shown += length;
    }
    if (count == 0)
        return 0;
    QString kept;
    kept.reserve(text.size());
    qsizetype from = 0;
    for (qsizetype i = 0; i < events.size(); ++i) {
        if (!dropped.at(i))
            continue;
        kept += QStringView(text).mid(from, events.at(i).begin - from);
        from = events.at(i).end;
    }
    kept += QStringView(text).mid(from);
    text = kept;
    return count;
}

// The bounded copies made by this process, and the files they were made of.
QMutex copiesMutex;
QHash<QString, QString> copies;

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / (1 << 20), 'f', 1);
}

// Where the bounded copy of a file goes: a folder of its own in the private
// scratch folder, named after the file's path, size and time, so a file
// opened again reuses its copy. Empty when there is no private folder.
QString copyPathFor(const QFileInfo &info)
{
    const QString scratch = PrivateTemp::folder();
    if (scratch.isEmpty())
        return {};
    const QByteArray key = info.absoluteFilePath().toUtf8() + '\n' + QByteArray::number(info.size()) + '\n'
                           + QByteArray::number(info.lastModified().toMSecsSinceEpoch());
    const QString folder = scratch + QStringLiteral("/subtitles/")
                           + QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex());
    if (!QDir().mkpath(folder))
        return {};
    return folder + QLatin1Char('/') + info.fileName();
}

} // namespace

bool SubtitleBounds::isSubtitleFile(const QString &path)
{
    static const QStringList suffixes{QStringLiteral("utf"), QStringLiteral("utf8"), QStringLiteral("utf-8"),
                                      QStringLiteral("idx"), QStringLiteral("sub"),  QStringLiteral("srt"),
                                      QStringLiteral("rt"),  QStringLiteral("ssa"),  QStringLiteral("ass"),
                                      QStringLiteral("mks"), QStringLiteral("vtt"),  QStringLiteral("sup"),
                                      QStringLiteral("scc"), QStringLiteral("smi"),  QStringLiteral("lrc")};
    const QString suffix = FileNames::suffixOf(path);
    return !suffix.isEmpty() && suffixes.contains(suffix);
}

bool SubtitleBounds::isBinarySubtitle(const QByteArray &head)
{
    // VobSub pictures (an MPEG program stream), PGS pictures, Matroska.
    return head.startsWith(QByteArray::fromHex("000001ba")) || head.startsWith("PG")
           || head.startsWith(QByteArray::fromHex("1a45dfa3"));
}

SubtitleBounds::Bounded SubtitleBounds::bound(const QString &text, const QString &suffix)
{
    const Shape shape = shapeOf(text, suffix);
    Bounded result;
    switch (shape.family) {
    case Family::Cues:
        result = boundCues(text);
        result.changes.dropped = dropCrowded(result.text, timedCues(result.text));
        break;
    case Family::Tags:
        // Each event ends where the next begins: none overlap.
        result = boundTags(text, shape.tag);
        break;
    case Family::Lines:
        result = boundLines(text);
        result.changes.dropped = dropCrowded(result.text, timedLines(result.text));
        break;
    }
    return result;
}

QString SubtitleBounds::originalOf(const QString &path)
{
    const QMutexLocker lock(&copiesMutex);
    return copies.value(path, path);
}

QString SubtitleBounds::cutNotice(const QString &path, const Changes &changes)
{
    const QString name = DisplayText::bounded(QFileInfo(path).fileName());
    QStringList what;
    if (changes.cut > 0)
        what << QStringLiteral("너무 긴 대사 %1개를 %2자까지만 표시합니다").arg(changes.cut).arg(kMaxEventChars);
    if (changes.dropped > 0)
        what << QStringLiteral("한꺼번에 표시되는 대사가 너무 많아 %1개를 표시하지 않습니다").arg(changes.dropped);
    return QStringLiteral("자막 '%1': %2.").arg(name, what.join(QStringLiteral(", ")));
}

QList<QByteArray> SubtitleBounds::engineEventFilters()
{
    const QByteArray longer = '{' + QByteArray::number(kMaxEngineEventChars + 1) + '}';
    if (QByteArray(nl_langinfo(CODESET)) != "UTF-8") {
        // A single-byte locale reads each byte as a character, a broken one
        // too: a character of UTF-8 is a byte that does not continue one,
        // and the bytes that continue it.
        return {"\\`([^\x80-\xbf][\x80-\xbf]*|\n)" + longer};
    }
    // "\`" anchors at the text's start only; "^" would be tried again after
    // each line end, each try running on as far as the text goes.
    // Literal bytes, as no bracket expression of UTF-8 holds a broken one.
    const auto any = [](int from, int to) {
        QByteArray alternatives("(");
        for (int byte = from; byte <= to; ++byte) {
            if (byte > from)
                alternatives += '|';
            alternatives += char(byte);
        }
        return alternatives + ')';
    };
    const QByteArray follow = any(0x80, 0xbf);
    const QByteArray lead2 = any(0xc2, 0xdf);
    const QByteArray lead3 = any(0xe0, 0xef);
    const QByteArray lead4 = any(0xf0, 0xf4);
    // What may not follow a first byte: anything but a following byte, or the end.
    const QByteArray stop = "([\x01-\x7f]|" + any(0xc0, 0xff).mid(1).chopped(1) + "|$)";
    const QList<QByteArray> brokenAtCharacter{
        any(0xc0, 0xc1), any(0xf5, 0xff), follow, // never in UTF-8, or not at a character's start
        lead2 + stop, lead3 + stop, lead3 + follow + stop, // a character cut short
        lead4 + stop, lead4 + follow + stop, lead4 + follow + follow + stop,
        "\xe0" + any(0x80, 0x9f), "\xed" + any(0xa0, 0xbf), // too long a form, a surrogate
        "\xf0" + any(0x80, 0x8f), "\xf4" + any(0x90, 0xbf)}; // too long a form, past U+10FFFF
    return {"\\`(.|\n)" + longer, "\\`(.|\n)*(" + brokenAtCharacter.join('|') + ')'};
}

QList<SubtitleBounds::ShownSpan> SubtitleBounds::shownSpans(const QString &assLines)
{
    QList<ShownSpan> spans;
    for (const TimedEvent &event : timedLines(assLines)) {
        if (event.from < 0 || event.to <= event.from)
            continue; // never on screen
        const qsizetype textBegin = std::clamp(event.textBegin, event.begin, event.end);
        QStringView text = QStringView(assLines).mid(textBegin, event.end - textBegin);
        if (text.endsWith(QLatin1Char('\n')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        if (text.size() > kMaxEngineEventChars)
            continue; // libmpv's filters leave it out
        spans.append({event.from, event.to, drawnChars(text)});
    }
    return spans;
}

qsizetype SubtitleBounds::mostShownAtOnce(QList<ShownSpan> spans)
{
    std::sort(spans.begin(), spans.end(), [](const ShownSpan &a, const ShownSpan &b) { return a.from < b.from; });
    using Showing = std::pair<qint64, qsizetype>; // when it ends, its length
    std::priority_queue<Showing, std::vector<Showing>, std::greater<>> showing;
    qsizetype shown = 0;
    qsizetype most = 0;
    for (const ShownSpan &span : spans) {
        while (!showing.empty() && showing.top().first <= span.from) {
            shown -= showing.top().second;
            showing.pop();
        }
        showing.push({span.to, span.chars});
        shown += span.chars;
        most = std::max(most, shown);
    }
    return most;
}

QString SubtitleBounds::ownTrackNotice(const QString &track, OwnTrackFault fault)
{
    QString why;
    switch (fault) {
    case OwnTrackFault::LongEvent:
        why = QStringLiteral("대사 하나가 너무 길어(%1 KB 넘음) 이 자막을 표시하지 않습니다").arg(kMaxOwnEventBytes / 1024);
        break;
    case OwnTrackFault::Crowd:
        why = QStringLiteral("한꺼번에 표시되는 대사가 너무 많아(%1자 넘음) 이 자막을 표시하지 않습니다").arg(kMaxShownChars);
        break;
    case OwnTrackFault::Unchecked:
        why = QStringLiteral("자막 내용을 확인하지 못해 이 자막을 표시하지 않습니다");
        break;
    }
    return QStringLiteral("자막 트랙 '%1': %2.").arg(DisplayText::bounded(track), why);
}

QString SubtitleBounds::addressReason(const QString &address)
{
    return QStringLiteral("네트워크 주소의 자막은 불러오지 않습니다: %1")
        .arg(DisplayText::bounded(FileNames::shownName(address)));
}

SubtitleBounds::Prepared SubtitleBounds::prepare(const QString &path)
{
    Prepared result;
    const QFileInfo info(path);
    const QString shown = DisplayText::bounded(info.fileName());
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        result.reason = QStringLiteral("자막 파일을 읽을 수 없습니다: %1").arg(shown);
        return result;
    }
    const auto tooLarge = [&](qint64 size) {
        result.reason = QStringLiteral("자막 파일이 너무 커서 불러오지 않았습니다 (%1 MB, 최대 %2 MB): %3")
                            .arg(megabytes(size), megabytes(kMaxFileBytes), shown);
        return result;
    };
    if (file.size() > kMaxFileBytes)
        return tooLarge(file.size());
    // No more than the limit and a byte: a file that grows meanwhile is caught too.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes)
        return tooLarge(bytes.size());
    if (file.error() != QFileDevice::NoError) {
        result.reason = QStringLiteral("자막 파일을 읽을 수 없습니다: %1").arg(shown);
        return result;
    }
    if (EditList::isEditListFile(bytes)) {
        // libmpv would open the files it names, unchecked.
        result.reason = QStringLiteral("편집 목록은 자막으로 불러오지 않습니다: %1").arg(shown);
        return result;
    }
    result.path = path;
    if (isBinarySubtitle(bytes)) {
        result.verdict = Prepared::Verdict::AsIs;
        return result;
    }
    // Read as libmpv reads it; the copy is UTF-8, which libmpv takes as such.
    const TextFileCodec::Decoded decoded = TextFileCodec::decode(bytes);
    const Bounded bounded = bound(decoded.text, info.suffix());
    // libmpv reads legacy text in the platform's own code page only, and
    // cannot open UTF-32 at all: a file in another code page (Shift-JIS,
    // Latin-1) or in UTF-32 is handed over as a UTF-8 copy, or it would show
    // wrong letters or none.
    const TextFileFormat::Encoding encoding = decoded.format.encoding;
    const bool otherCodePage = (encoding == TextFileFormat::Encoding::Legacy && !decoded.format.codepage.isEmpty())
                               || encoding == TextFileFormat::Encoding::Utf32LE
                               || encoding == TextFileFormat::Encoding::Utf32BE;
    if (!bounded.changes.any() && !otherCodePage) {
        result.verdict = Prepared::Verdict::AsIs;
        return result;
    }
    const QString copy = copyPathFor(info);
    QSaveFile out(copy);
    const QByteArray utf8 = bounded.text.toUtf8();
    if (copy.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(utf8) != utf8.size() || !out.commit()) {
        result.path.clear();
        result.reason = bounded.changes.any()
                            ? QStringLiteral("자막의 너무 긴 대사를 줄인 사본을 만들 수 없어 불러오지 않았습니다: %1").arg(shown)
                            : QStringLiteral("자막을 읽을 수 있는 사본을 만들 수 없어 불러오지 않았습니다: %1").arg(shown);
        return result;
    }
    {
        const QMutexLocker lock(&copiesMutex);
        copies.insert(copy, info.absoluteFilePath());
    }
    result.verdict = Prepared::Verdict::Bounded;
    result.path = copy;
    result.changes = bounded.changes;
    return result;
}

QString SubtitleBounds::notSubtitleReason(const QByteArray &bytes)
{
    if (bytes.trimmed().isEmpty())
        return QStringLiteral("받은 파일이 비어 있습니다.");
    if (isBinarySubtitle(bytes))
        return {};
    const QString text = TextFileCodec::decode(bytes.left(kSniffChars * 4), false).text;
    const QStringView head = QStringView(text).trimmed();
    if (head.startsWith(QLatin1String("<!doctype html"), Qt::CaseInsensitive)
        || head.startsWith(QLatin1String("<html"), Qt::CaseInsensitive)
        || (head.startsWith(QLatin1Char('<')) && containsNoCase(head.left(4096), QLatin1String("<html"))
            && !containsNoCase(head.left(4096), QLatin1String("<sami"))))
        return QStringLiteral("받은 내용이 자막이 아닌 웹 페이지입니다 (로그인이 필요하거나 링크가 만료되었을 수 있습니다).");
    if (text.contains(QChar(0)))
        return QStringLiteral("받은 내용이 자막 파일이 아닙니다.");
    // At least one timed event of a text format libmpv reads.
    static const QRegularExpression timed(
        QStringLiteral("-->|^\\s*dialogue\\s*:|<sync\\b|<time\\b|^\\s*\\{\\d+\\}\\{\\d*\\}|^\\s*\\[\\d+\\]\\[\\d*\\]"
                       "|^\\s*\\[\\d+:\\d{1,2}(?:[.:]\\d+)?\\]"
                       "|^\\s*\\d{1,2}:\\d{2}:\\d{2}[.,]\\d{1,3}\\s*,\\s*\\d{1,2}:\\d{2}:\\d{2}[.,]\\d{1,3}"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::MultilineOption);
    if (!timed.match(text).hasMatch())
        return QStringLiteral("받은 내용에서 시간이 붙은 자막 줄을 찾지 못했습니다.");
    return {};
}
