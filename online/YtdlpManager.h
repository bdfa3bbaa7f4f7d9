#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Knows where the yt-dlp program that libmpv's web-video hook runs can be
// found, and answers two questions about an address: does playing it need
// yt-dlp, and is it a YouTube address.
class YtdlpManager : public QObject
{
    Q_OBJECT

public:
    explicit YtdlpManager(QObject *parent = nullptr);

    // yt-dlp is looked for in the program's own folder first, then on PATH,
    // then as the per-user copy a download leaves.
    bool isAvailable() const;
    QString ytdlpPath() const; // full path of the program found, or empty

    // Fetches the release's SHA-256 list, then the program; the program
    // replaces the per-user copy (atomically) only when its digest matches
    // the list's entry for its file name.
    void downloadYtdlp();

    static bool needsYtdlp(const QString &address);
    static bool isYoutubeUrl(const QString &address);

    // The program's file name and where a copy beside the player would live.
    static QString toolFileName();
    static QString bundledToolPath();
    // The SHA-256 (lower-case hexadecimal) that a release's checksum list
    // ("<digest>  <file name>" lines) gives for fileName; empty when none.
    static QByteArray releaseDigest(const QByteArray &list, const QString &fileName);
    // Where a downloaded copy lives (the user's data folder).
    static QString userToolPath();

Q_SIGNALS:
    void ytdlpReady(const QString &path);
    void downloadProgress(int percent);
    void downloadFailed(const QString &error);

private:
    void sendChecksumsRequest();
    void sendToolRequest(const QUrl &url);
    void onChecksumsFinished(QNetworkReply *reply);
    void onToolFinished(QNetworkReply *reply);
    void onToolProgress(qint64 received, qint64 total);
    void fail(const QString &error);
    void install(const QByteArray &body);
    // The redirect a finished reply names, resolved and allowed; empty else.
    static QUrl redirectTarget(QNetworkReply *reply);
    QNetworkReply *get(const QUrl &url);

    QNetworkAccessManager *network_ = nullptr;
    bool busy_ = false;
    QUrl downloadUrl_;
    QByteArray expectedDigest_; // hexadecimal, lower case
    int lastPercent_ = -1;
};
