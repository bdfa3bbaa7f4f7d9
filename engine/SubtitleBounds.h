#pragma once

#include "engine/ReplyLimits.h"

#include <QByteArray>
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
// (VobSub, PGS) and Matroska files carry no text to cut and go as they are.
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
    // One event's text, at most: a frame with it costs libmpv a few
    // milliseconds. Longer events are shown cut, ending in "…".
    static constexpr int kMaxEventChars = 4096;
    // The events shown at one instant, at most, counted with their own
    // timing lines and fields: two long events, or a crowd of typeset ones.
    // libmpv lays out the first frame of a text at about 15 ms a thousand
    // characters on the GUI thread (software GL), later frames at about a
    // tenth of that: 8,192 characters hold a first frame near 120 ms and
    // still leave room for the many layered signs of a typeset scene,
    // which a tighter bound would take away.
    static constexpr int kMaxShownChars = 2 * kMaxEventChars;
    // The largest subtitle file taken, the same as a download's limit.
    static constexpr qint64 kMaxFileBytes = ReplyLimits::SubtitleFile;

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
};
