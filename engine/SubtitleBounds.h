#pragma once

#include "engine/ReplyLimits.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Every subtitle the player hands libmpv passes here first. libmpv draws
// subtitles inside its render call, which runs on the GUI thread, and the
// cost of a frame grows with the text of the events showing: one event of a
// megabyte holds every frame for over a second. So no event reaches libmpv
// longer than kMaxEventChars: a file that holds a longer one is handed over
// as a copy (the same file name, in the process's private folder) whose
// long events are cut; the user's file is never changed. A file larger than
// kMaxFileBytes is refused with a Korean reason. A file in a legacy code
// page other than the one libmpv is told to read (Shift-JIS, Latin-1, as
// TextFileCodec finds it) is handed over as a UTF-8 copy the same way.
//
// Events are found by the shape of their format: the timed cues of SubRip,
// WebVTT and SubViewer (text runs from a timing line to the next), the SYNC
// and time tags of SAMI and RealText, and one event per line for ASS/SSA,
// LRC, MicroDVD, MPL2 and every other text format. Picture subtitles
// (VobSub, PGS) and Matroska files carry no text to cut and go as they are:
// the events of those, like those of every text track libmpv reads by itself
// (a video's own, a web video's), are held by libmpv's own filters, set with
// engineEventFilters(), which leave out an event too long to draw.
//
// Many short events shown at once cost a frame as much as one long one, so
// the events on screen at any instant hold at most kMaxShownChars between
// them: an event that would go over is left out of the copy. Only formats
// whose events carry their own end can overlap (SubRip, WebVTT, SubViewer,
// ASS/SSA, MicroDVD, MPL2); in the others each event ends where the next
// begins.
class SubtitleBounds
{
public:
    // One event's text, at most. libmpv draws subtitles inside its render
    // call, on the GUI thread (software GL here), and the first frame of a
    // text costs with the picture it covers. Measured with the real window
    // pinned to two cores of a busy machine, the GUI thread's own time for
    // the first frame of a subtitle is about 65 ms for any short line (the
    // renderer's own start, which no cut lowers), 80 ms at 512 characters,
    // 100 ms at 1,024 and 180 ms for two events of 1,000. A real event is
    // seldom over a few hundred characters. Longer events are shown cut,
    // ending in "…".
    static constexpr int kMaxEventChars = 512;
    // The text shown at one instant, at most, counted as libass draws it:
    // the text of each event on screen, without its timing line, its fields
    // or its style tags. The layered signs of a typeset scene, short texts
    // under long tags, fit by the dozen (30 signs are 800 characters), where
    // counting whole lines would take them away; a crowd of long events
    // draws no more than one event of 1,024 characters.
    static constexpr int kMaxShownChars = 2 * kMaxEventChars;
    // The largest subtitle file taken, the same as a download's limit.
    static constexpr qint64 kMaxFileBytes = ReplyLimits::SubtitleFile;

    // What libmpv keeps of the text subtitles it reads itself (a
    // container's own tracks, a web video's, what an edit list names):
    // no event longer than this reaches its renderer, counted as libmpv
    // holds the event (its text after conversion to ASS: line breaks as
    // "\N", SubRip's tags as ASS ones, which can make a text up to 5/3 as
    // long), so an event cut to kMaxEventChars always passes.
    static constexpr int kMaxEngineEventChars = 2 * kMaxEventChars;

    // The patterns for libmpv's "sub-filter-regex" (POSIX extended, as the
    // C library reads them in the process's locale: in UTF-8, "." is one
    // character) that drop such an event, as each is decoded. The first
    // counts from the event's start (so it is tried once, not after each
    // line end) and matches one longer than kMaxEngineEventChars. In UTF-8
    // it cannot count past a byte that is no character, which libass shows
    // as one: the second matches an event with such a byte (libavcodec
    // drops those in every format it converts; they come only in ASS). The
    // patterns never backtrack: the C library runs them as automata.
    static QList<QByteArray> engineEventFilters();

    // A text track libmpv reads by itself is converted whole, event by
    // event, before those filters see it, and a crowd of short events passes
    // them one by one; neither can be cut there. So such a track of a local
    // file is read ahead (OwnTextTracks) and left off when one event is
    // longer than kMaxOwnEventBytes, as its converted ASS line (libmpv takes
    // about as long to convert it as a second per 2-20 MB, holding the
    // window meanwhile), or when the events that pass the filters put more
    // than kMaxShownChars on screen at one instant.
    static constexpr qsizetype kMaxOwnEventBytes = 64 * 1024;
    // More events than this in one track are not looked at one by one: the
    // track is taken as a crowd (a two-hour film has a few thousand).
    static constexpr qsizetype kMaxOwnEvents = 500000;

    // One event of a track as libmpv would show it: when, and how many
    // characters libass draws of it.
    struct ShownSpan
    {
        qint64 from = 0;
        qint64 to = 0;
        qsizetype chars = 0;
    };
    // The events of ASS dialogue lines (as ffmpeg writes a track converted
    // to ASS: "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,text"),
    // without those libmpv's filters leave out (text longer than
    // kMaxEngineEventChars) and those never on screen.
    static QList<ShownSpan> shownSpans(const QString &assLines);
    // The most characters on screen at one instant.
    static qsizetype mostShownAtOnce(QList<ShownSpan> spans);

    // Why a text track of the file itself is left off, in Korean, naming the
    // track as the subtitle menu does (`track`: its title, language or number).
    enum class OwnTrackFault { LongEvent, Crowd, Unchecked };
    static QString ownTrackNotice(const QString &track, OwnTrackFault fault);

    // What a copy changed: events cut, events left out for crowding.
    struct Changes
    {
        int cut = 0;
        int dropped = 0;
        bool any() const { return cut > 0 || dropped > 0; }
    };

    struct Prepared
    {
        enum class Verdict { AsIs, Bounded, Refused };
        Verdict verdict = Verdict::Refused;
        QString path;   // what libmpv is to open: the file itself or its copy
        QString reason; // Korean, when refused
        Changes changes;
    };

    // Reads the file and decides. Reads the disk and may write a copy: call
    // it off the GUI thread.
    static Prepared prepare(const QString &path);

    struct Bounded
    {
        QString text;
        Changes changes;
    };
    // The text ("\n" line ends) with every event cut to kMaxEventChars and
    // no instant showing more than kMaxShownChars.
    // `suffix` (the file's extension, any case) helps tell the format.
    static Bounded bound(const QString &text, const QString &suffix);

    // Why bytes that came as a subtitle are none (a web page, binary data,
    // text without a timed line), in Korean; empty when they look like one.
    static QString notSubtitleReason(const QByteArray &bytes);

    // A file of a type libmpv reads as subtitles (by its name: ".srt",
    // ".ass", ".smi", ".lrc", ... in any letter case).
    static bool isSubtitleFile(const QString &path);

    // A picture or container subtitle, told by its first bytes.
    static bool isBinarySubtitle(const QByteArray &head);

    // The user's file a bounded copy was made of (`path` itself when it is
    // no copy), so a view that edits what libmpv shows opens the user's file.
    static QString originalOf(const QString &path);

    // The Korean notice for a file whose events were cut or left out.
    static QString cutNotice(const QString &path, const Changes &changes);

    // Why a subtitle at a network address (or behind another protocol) is
    // not taken, in Korean: nothing of it can be checked before libmpv has
    // read it whole.
    static QString addressReason(const QString &address);
};
