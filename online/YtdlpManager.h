#pragma once

#include <QObject>
#include <QString>

class QNetworkAccessManager;

// Knows where the yt-dlp program that libmpv's web-video hook runs can be
// found, and answers two questions about an address: does playing it need
// yt-dlp, and is it a YouTube address.
class YtdlpManager : public QObject
{
    Q_OBJECT

public:
    explicit YtdlpManager(QObject *parent = nullptr);

    // yt-dlp is looked for in the program's own folder first, then on PATH.
    bool isAvailable() const;
    QString ytdlpPath() const; // full path of the program found, or empty

    void downloadYtdlp();

    static bool needsYtdlp(const QString &address);
    static bool isYoutubeUrl(const QString &address);

    // The program's file name and where a copy beside the player would live.
    static QString toolFileName();
    static QString bundledToolPath();

Q_SIGNALS:
    void ytdlpReady(const QString &path);
    void downloadProgress(int percent);
    void downloadFailed(const QString &error);

private:
    QNetworkAccessManager *network_ = nullptr;
    bool busy_ = false;
};
