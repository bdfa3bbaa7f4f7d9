#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <utility>

class QJsonObject;
class QNetworkAccessManager;
class QNetworkReply;

// One lyric line: its start in milliseconds from the start of the track and
// its text (trimmed, never empty).
struct LyricLine
{
    double timeMs = 0.0;
    QString text;
};
Q_DECLARE_TYPEINFO(LyricLine, Q_RELOCATABLE_TYPE);

// The lyrics service (LRCLIB, at SettingKeys::LyricsServiceUrl): for a track
// it asks first for an exact match (title, artist, album, duration), then by
// search, and answers with the first lines it can show, synced ones before
// plain ones. A new lookup drops the one before: its answer never arrives.
class LyricsService : public QObject
{
    Q_OBJECT

public:
    struct Track
    {
        QString title;
        QString artist;
        QString album;
        double durationSec = 0.0; // 0 when unknown: no exact match is asked for
    };

    explicit LyricsService(QObject *parent = nullptr);

    void find(const Track &track);
    // Drops the lookup under way, if any.
    void cancel();

    // Timed lines of an LRC text, sorted by time; metadata tags and pieces
    // without a time tag give nothing. The text's own "[offset:]" tag (in
    // milliseconds, a positive one showing lines sooner) shifts every line.
    static QList<LyricLine> parseLrc(const QString &text);
    // Plain lyrics: one line every three seconds, empty pieces counted.
    static QList<LyricLine> untimedLines(const QString &text);

Q_SIGNALS:
    // Lines to show; `synced` when they are timed by the service.
    void found(const QList<LyricLine> &lines, bool synced);
    // The track is marked as having no lyrics.
    void instrumental();
    // Nothing to show: no match, an error, or a refused address.
    void notFound();

private:
    enum Stage { NoRequest, GetStage, SearchStage };

    void onReply(QNetworkReply *reply);
    void requestGet();
    void requestSearch();
    void sendRequest(const QString &path, const QList<std::pair<QString, QString>> &items);
    // Synced lyrics of a reply object, else its plain ones; false when neither gives lines.
    bool takeLyrics(const QJsonObject &object);
    void searchNext();
    void abortOutstanding();

    QNetworkAccessManager *network_ = nullptr;
    Track track_;
    Stage stage_ = NoRequest;
    // Each lookup gets a new generation; a reply of an earlier one is dropped.
    quint64 generation_ = 0;
    QPointer<QNetworkReply> outstanding_;
};
