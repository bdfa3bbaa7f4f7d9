#pragma once

#include "online/LyricsService.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

class QLabel;
class QPainter;
class QTimer;
class SeenGate;

// The lyrics page of the music view's assistant panel. For each new track it
// reads a side-car ".lrc" file beside the media file; failing that it asks
// the lyrics service (LyricsService: LRCLIB, an exact match, then a search). It
// follows the playback position, shifted by a per-file offset from the
// account store, and paints the lines itself: the current one highlighted in
// the middle, its neighbours smaller and fainter, scrolling smoothly.
class LyricsWidget : public QWidget
{
    Q_OBJECT

public:
    enum LyricsState { Idle = 0, Searching = 1, Online = 2, Unavailable = 3, LocalFile = 4 };

    // Shipped intervals; tests set shorter ones.
    struct Timing
    {
        int blinkMs = 500;  // the searching indicator's pulse
        int scrollMs = 16;  // one step of the scroll easing
    };

    // Side-car files are read up to this size; lyrics are never longer.
    static constexpr qint64 MaxSideCarBytes = 1024 * 1024;
    static constexpr int RowHeight = 36;

    // Asks `service` for lyrics (one of its own when none is handed in).
    explicit LyricsWidget(QWidget *parent = nullptr, LyricsService *service = nullptr);
    void setTiming(const Timing &timing);

    // No track's lyrics: what was shown or asked for goes (a request still
    // out is cancelled), the page waits for the next track.
    void clearLyrics();
    // Start over for a new track: side-car file, then the service.
    void loadLyrics(const QString &title, const QString &artist, const QString &filePath,
                    double durationSec, const QString &album);
    // Reads the timing offset stored for that file (0 when none); the
    // offset control changes it for that file from then on.
    void loadOffset(const QString &filePath);
    // The user's timing offset for the current file, in milliseconds: a
    // positive one shows each line that much sooner. Stored for the file
    // (none stored when it is 0) and applied at once.
    void setOffsetMs(double offsetMs);
    // One step of the offset control.
    static constexpr double OffsetStepMs = 500.0;
    // Follows playback; out of sight only the latest position is kept, and
    // its line shows when the page can be seen again.
    void setPosition(double seconds);

    // The lines of an LRC text and of plain lyrics (LyricsService's rules).
    static QList<LyricLine> parseLrc(const QString &text) { return LyricsService::parseLrc(text); }
    static QList<LyricLine> untimedLines(const QString &text) { return LyricsService::untimedLines(text); }
    // The account-store key of a file's timing offset.
    static QString offsetKey(const QString &filePath);

    // The solid colour the page lies on (the panel behind it). Known, the
    // lines' area paints it under its own and so is opaque: a scrolling page
    // repaints that area alone, not the views behind it. Without one the area
    // is translucent and the views behind it repaint with it.
    void setBackdrop(const QColor &colour);
    // The widget the lines are drawn in (below the header).
    QWidget *linesView() const;

    const QList<LyricLine> &lines() const { return lines_; }
    bool hasLines() const { return hasLines_; }
    int currentIndex() const { return currentIndex_; }
    LyricsState state() const { return state_; }
    QString statusText() const { return statusText_; }
    double offsetMs() const { return offsetMs_; }
    double scrollPos() const { return scrollPos_; }
    double scrollTarget() const { return scrollTarget_; }
    bool isScrolling() const;
    bool isBlinking() const;

public Q_SLOTS:
    void onAiBlinkTick();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    class LinesView;

    void onSideCarRead(quint64 generation, const QList<LyricLine> &lines);
    void askService();
    void setLines(const QList<LyricLine> &lines);
    void showNotFound();
    void showFound(const QString &text);
    // The lookup has ended: no request outstanding, the indicator still.
    void settle(LyricsState state, const QString &text, float alpha);
    void onScrollTick();
    // The line of the latest position, highlighted and scrolled to.
    void showLine();
    void onSeenChanged(bool seen);
    void paintFrame(QPainter &painter);
    void paintHeader(QPainter &painter);
    // What lies below the header: the lines, or the state's text without them.
    void paintBody(QPainter &painter);
    void paintLines(QPainter &painter);
    void paintFades(QPainter &painter);
    QRect linesArea() const;
    void buildOffsetControl();
    void showOffset();

    LyricsService *service_ = nullptr;
    QList<LyricLine> lines_;
    bool hasLines_ = false;
    int currentIndex_ = -1;
    double positionMs_ = 0.0;
    QString statusText_;
    LyricsState state_ = Idle;
    QTimer *blinkTimer_ = nullptr;
    bool blinkOn_ = false;
    float blinkAlpha_ = 0.0f;
    QTimer *scrollTimer_ = nullptr;
    SeenGate *lineShown_ = nullptr; // holds the position while the page cannot be seen
    double scrollPos_ = 0.0;
    double scrollTarget_ = 0.0;
    QString title_;
    QString artist_;
    QString album_;
    double durationSec_ = 0.0;
    double offsetMs_ = 0.0;
    QString offsetFile_;               // the file the offset belongs to
    QWidget *offsetControl_ = nullptr; // "−0.5초", the offset, "+0.5초"
    QLabel *offsetLabel_ = nullptr;
    LinesView *linesView_ = nullptr;
    // Each track gets a new generation; a side-car read of an earlier one is
    // dropped, so it never replaces the current track's lyrics (the service
    // drops its own earlier replies).
    quint64 generation_ = 0;
};
