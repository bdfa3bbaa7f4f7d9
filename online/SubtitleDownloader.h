#pragma once

#include "base/SettingKeys.h"
#include "engine/ReplyLimits.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QJsonArray;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class SecretStore;

// One search hit of the subtitle service.
struct SubtitleResult
{
    QString fileId;
    QString fileName;
    QString language;
    int downloadCount = 0;
    double rating = 0.0;
    bool hearingImpaired = false;
};
Q_DECLARE_METATYPE(SubtitleResult)
Q_DECLARE_METATYPE(QList<SubtitleResult>)

// Finds subtitles for a local video on the OpenSubtitles REST API (by movie
// hash, then by a cleaned file name), fetches the one picked and saves it in
// the video's folder, and machine-translates a subtitle file into Korean with
// DeepL or Papago. Every outcome comes back as one of the four signals.
//
// The service addresses are player-store settings (https, or http to this
// machine's loopback for tests); the OpenSubtitles key comes from the
// SecretStore, read once when the object is created.
class SubtitleDownloader : public QObject
{
    Q_OBJECT

public:
    // Papago answers at most this many UTF-16 code units per request.
    static constexpr int PapagoChunkLimit = 4800;
    // The largest file taken as a subtitle: real ones are well under a
    // megabyte; a server that sends more is sending something else.
    static constexpr qint64 MaxSubtitleBytes = ReplyLimits::SubtitleFile;

    struct MovieHash
    {
        quint64 hash = 0;
        qint64 size = 0;
    };

    explicit SubtitleDownloader(QObject *parent = nullptr);

    void search(const QString &filePath, const QStringList &languages);
    void download(const SubtitleResult &result, const QString &destDir);
    void translate(const QString &srtPath, const QString &targetLang, const QString &deeplKey,
                   const QString &papagoClientId, const QString &papagoClientSecret);

    // The OpenSubtitles movie hash: the size plus the 64-bit little-endian
    // words of the first and the last 64 KiB; 0 for files under 128 KiB or
    // that cannot be read. Reads 128 KiB whatever the file's size.
    static MovieHash movieHash(const QString &filePath);
    static QString hashText(quint64 hash);
    // The usable hits of a search reply's "data" array, in the server's order.
    static QList<SubtitleResult> parseSearchResults(const QJsonArray &data);
    // The usable hits of a search reply; nothing when the reply is no search
    // answer (not JSON, a web page, no "data" list, a list of no hits).
    static std::optional<QList<SubtitleResult>> searchResults(const QByteArray &body);
    // The title query made from a video's file name.
    static QString cleanName(const QString &fileName);
    // Where the translation of srtPath is written.
    static QString translatedPath(const QString &srtPath);
    // A server-given name reduced to a plain file name with a subtitle
    // extension ("subtitle.srt" when nothing usable is left).
    static QString safeSubtitleName(const QString &serverName);
    // The text cut at subtitle-block boundaries into pieces of at most
    // `limit` UTF-16 code units that join back (with nothing between them)
    // to the whole text.
    static QStringList chunksForTranslation(const QString &text, int limit);
    // Form encoding: every byte but RFC 3986's unreserved ones as %XX.
    static QByteArray formEncode(const QString &text);
    // The translated text in DeepL's and in Papago's answer (empty when the
    // service translated nothing); nothing when the reply is no such answer.
    static std::optional<QString> deeplTranslation(const QByteArray &body);
    static std::optional<QString> papagoTranslation(const QByteArray &body);

Q_SIGNALS:
    void searchFinished(const QList<SubtitleResult> &results);
    void downloadFinished(const QString &savedPath);
    void translateFinished(const QString &translatedPath);
    void errorOccurred(const QString &message);

public Q_SLOTS:
    void onSearchReply(QNetworkReply *reply, quint64 generation);
    void onDownloadLinkReply(QNetworkReply *reply, const QString &destDir);
    // Takes the subtitle file's reply as it starts: its body is written to
    // destPath as it arrives, and the outcome told when it ends.
    void onFileDownloadReply(QNetworkReply *reply, const QString &destPath);

private:
    struct Translation;

    void startSearch();
    void sendHashRequest(const MovieHash &hash);
    void sendNameQuery();
    QNetworkRequest apiRequest(const QString &path, const QList<QPair<QString, QString>> &query,
                               bool json) const;
    void sendDeepL(const QString &text, const QString &targetLang, const QString &deeplKey,
                   const QString &outputPath);
    void sendNextPapagoChunk(const std::shared_ptr<Translation> &job);
    // Checks and saves `service`'s translation at outputPath (a free
    // numbered name when one is there) on the pool; the outcome comes by
    // signal.
    void writeTranslation(const QString &service, const QString &text, const QString &outputPath);
    static QUrl serviceBase(const SettingKey<QString> &key);

    QNetworkAccessManager *network_ = nullptr;
    SecretStore *secrets_ = nullptr;
    QString apiKey_;
    bool keyRead_ = false;
    bool searchWaitingForKey_ = false;
    QList<std::function<void()>> downloadsWaitingForKey_;
    QString filePath_;
    QStringList languages_;
    bool nameSearchTried_ = false;
    // Bumped by every search: a reply of an earlier search is dropped.
    quint64 searchGeneration_ = 0;
};
