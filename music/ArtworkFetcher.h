#pragma once

#include "engine/ReplyLimits.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// Fetches the cover picture of a song that streams from the catalogue, for
// the music view: a local file's cover is read from the file, a catalogue
// song's comes from the address the catalogue names. One fetch at a time (a
// new one replaces the last); the picture is decoded on a pool thread and
// scaled while reading to fit 1024 x 1024, as covers read from files are.
class ArtworkFetcher : public QObject
{
    Q_OBJECT

public:
    // Pictures larger than this are not covers.
    static constexpr qint64 MaxBytes = ReplyLimits::Picture;

    explicit ArtworkFetcher(QObject *parent = nullptr);

    // `done` gets the picture, or a null image when there is none (no
    // address, one the service rules refuse, a failed request, not a
    // picture). It is called on the GUI thread, never after `context` is
    // gone, and never for a fetch that a later one replaced.
    void fetch(const QUrl &url, QObject *context, std::function<void(const QImage &)> done);

    static QImage decode(const QByteArray &bytes);

private:
    QNetworkAccessManager *network_ = nullptr;
    QPointer<QNetworkReply> outstanding_;
    quint64 generation_ = 0;
};
