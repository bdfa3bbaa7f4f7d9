#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>

class QImageReader;

// Pulls the picture embedded in an audio file without a tagging library: the
// ID3v2 attached picture of MP3 files, the PICTURE block of FLAC files and the
// "covr" item of MP4/M4A files. Stateless; every call opens its own file.
//
// The files are untrusted: every offset and length read from them is checked
// against the bytes actually read before it is used.
//
// The *Image functions return QImage and are safe on any thread (the playlist
// thumbnail tasks run them on the global thread pool). The QPixmap functions
// wrap them for the GUI thread.
class CoverArtReader
{
public:
    // No cover is decoded larger than this on either side: a bigger picture is
    // scaled while it is read (JPEG and PNG then never decode at full size),
    // so a 30-megapixel cover costs neither the memory nor the time of one.
    static constexpr int MaxCoverSide = 1024;
    // The picture `reader` holds, scaled down to MaxCoverSide when larger
    // (aspect ratio kept); null when it cannot be read. Any thread.
    static QImage readCapped(QImageReader &reader);

    static QImage extractImage(const QString &path);
    static QImage readId3Image(const QString &path);
    static QImage readFlacImage(const QString &path);
    static QImage readMp4Image(const QString &path);

    // GUI thread only.
    static QPixmap extract(const QString &path);
    static QPixmap readId3(const QString &path);
    static QPixmap readFlac(const QString &path);
    static QPixmap readMp4(const QString &path);

private:
    static QImage decode(const char *data, qint64 size);
    static QImage parseApicFrame(const uchar *payload, qint64 size);
    static QImage parseFlacPicture(const QByteArray &block);
};
