#include "engine/CoverArtReader.h"
#include "support/CoverTagBytes.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent>

#include <algorithm>
#include <cstdlib>

using namespace quenlark::test;
using namespace Qt::StringLiterals;

namespace {

QByteArray pngOf(const QColor &colour, int edge = 8)
{
    QImage image(edge, edge, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A frame header whose size field is given raw (for lying sizes).
QByteArray id3FrameRawSize(const char *id, const QByteArray &sizeField, const QByteArray &payload)
{
    return QByteArray(id, 4) + sizeField + QByteArray(2, '\0') + payload;
}

QByteArray utf16(const QString &text, bool bigEndian)
{
    QByteArray out;
    for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8);
        const char lo = char(c.unicode() & 0xff);
        out += bigEndian ? QByteArray{&hi, 1} + QByteArray{&lo, 1} : QByteArray{&lo, 1} + QByteArray{&hi, 1};
    }
    return out;
}

QColor centreColour(const QImage &image)
{
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

bool closeTo(const QColor &a, const QColor &b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

class TestCoverArtReader : public QObject
{
    Q_OBJECT

    QString dir_;
    QString redPng_;
    QString blueJpeg_;

    QString writeFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir_ + QLatin1Char('/') + name;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return {};
        file.write(bytes);
        return path;
    }

    QString withPicture(const QString &name, const QString &picture, const QStringList &audioArgs)
    {
        return MediaFixtures::make(name, QStringList{
            "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=0.3",
            "-i", picture, "-map", "0:a", "-map", "1"} + audioArgs
            + QStringList{"-c:v", "copy", "-disposition:v", "attached_pic"});
    }

    QString mp3V24() { return withPicture("cover-v24.mp3", redPng_, {"-c:a", "libmp3lame"}); }
    QString mp3V23()
    {
        return withPicture("cover-v23.mp3", blueJpeg_,
                           {"-c:a", "libmp3lame", "-id3v2_version", "3"});
    }
    QString flac() { return withPicture("cover.flac", blueJpeg_, {"-c:a", "flac"}); }
    QString m4a() { return withPicture("cover.m4a", redPng_, {"-c:a", "aac"}); }

private Q_SLOTS:
    void initTestCase()
    {
        dir_ = QDir::tempPath() + QStringLiteral("/covers");
        QVERIFY(QDir().mkpath(dir_));
        redPng_ = MediaFixtures::make("cover-red.png", {"-f", "lavfi", "-i", "color=c=red:s=16x16",
                                                        "-frames:v", "1"});
        blueJpeg_ = MediaFixtures::make("cover-blue.jpg", {"-f", "lavfi", "-i",
                                                           "color=c=blue:s=16x16", "-frames:v", "1"});
        QVERIFY(!redPng_.isEmpty());
        QVERIFY(!blueJpeg_.isEmpty());
    }

    void ffmpegFilesGiveTheirPicture_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<int>("tolerance");
        // ffmpeg's colour source goes through YUV, so "red" is only nearly pure.
        QTest::newRow("mp3 id3v2.4 png") << "mp3v24" << QColor(255, 0, 0) << 8;
        QTest::newRow("mp3 id3v2.3 jpeg") << "mp3v23" << QColor(0, 0, 255) << 40;
        QTest::newRow("flac jpeg") << "flac" << QColor(0, 0, 255) << 40;
        QTest::newRow("m4a png") << "m4a" << QColor(255, 0, 0) << 8;
    }
    void ffmpegFilesGiveTheirPicture()
    {
        QFETCH(QString, kind);
        QFETCH(QColor, colour);
        QFETCH(int, tolerance);
        const QString path = kind == "mp3v24" ? mp3V24()
                           : kind == "mp3v23" ? mp3V23()
                           : kind == "flac"   ? flac()
                                              : m4a();
        QVERIFY(!path.isEmpty());

        const QImage image = CoverArtReader::extractImage(path);
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), QSize(16, 16));
        QVERIFY2(closeTo(centreColour(image), colour, tolerance),
                 qPrintable(centreColour(image).name()));
        // Exactly the picture that went in.
        const QImage original(kind == "mp3v24" || kind == "m4a" ? redPng_ : blueJpeg_);
        QCOMPARE(image, original);

        // The GUI-thread wrapper hands back the same picture.
        const QPixmap pixmap = CoverArtReader::extract(path);
        QVERIFY(!pixmap.isNull());
        QCOMPARE(pixmap.toImage().convertToFormat(image.format()), image);
    }

    // A cover of tens of megapixels in a file of a hundred kilobytes: it comes
    // back no larger than the cap on either side, aspect ratio kept.
    void hugeCoversAreDecodedSmall_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("container");
        QTest::addColumn<QSize>("expected");
        const QSize tall(5000, 6000);
        const QSize capped = tall.scaled(CoverArtReader::MaxCoverSide, CoverArtReader::MaxCoverSide,
                                         Qt::KeepAspectRatio);
        QTest::newRow("5000x6000 PNG in an MP3's ID3 tag") << tall << "png" << "mp3" << capped;
        QTest::newRow("5000x6000 JPEG in a FLAC picture block") << tall << "jpg" << "flac" << capped;
        QTest::newRow("5000x6000 PNG in an MP4 cover item") << tall << "png" << "m4a" << capped;
        QTest::newRow("6000x1500 PNG in an ID3 tag") << QSize(6000, 1500) << "png" << "id3" << QSize(1024, 256);
        QTest::newRow("1024x1024 PNG is kept whole") << QSize(1024, 1024) << "png" << "id3" << QSize(1024, 1024);
    }
    void hugeCoversAreDecodedSmall()
    {
        QFETCH(QSize, picture);
        QFETCH(QString, format);
        QFETCH(QString, container);
        QFETCH(QSize, expected);
        QString path;
        if (container == "mp3") {
            path = MediaFixtures::hugeCoverMp3(); // as ffmpeg tags it
        } else {
            QFile file(MediaFixtures::solidPicture(picture.width(), picture.height(), format));
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray image = file.readAll();
            const QByteArray bytes = container == "flac" ? flacStart() + flacBlock(6, true, flacPictureBody(image))
                                     : container == "m4a" ? mp4WithCovr(mp4Data(image))
                                                          : id3Tag(3, id3Frame(3, "APIC", apicPayload(0, "\0"_ba, image)));
            path = writeFile(container == "id3" ? "huge-id3.mp3" : "huge." + container, bytes);
        }
        QVERIFY(!path.isEmpty());
        QVERIFY(QFileInfo(path).size() < 1024 * 1024); // a small file, a huge picture

        const QImage cover = CoverArtReader::extractImage(path);
        QCOMPARE(cover.size(), expected);
        QVERIFY2(closeTo(centreColour(cover), QColor(255, 0, 0), 40), qPrintable(centreColour(cover).name()));
    }

    // A GIF whose header says 44 x 46 and whose frame decodes to 44 x 11264:
    // the cap holds for the picture that came out, not for the one announced.
    void coverLargerThanItsHeaderSaysIsCapped()
    {
        const QByteArray gif = QByteArray::fromHex("474946383761" "2c00002c282c002c32292c005d010200000000000000000000"
                                                   "000021d8000000474946383761" "0000");
        const QString path = writeFile("misstated.mp3", id3Tag(3, id3Frame(3, "APIC", apicPayload(0, "\0"_ba, gif))));
        QVERIFY(!path.isEmpty());
        const QImage cover = CoverArtReader::extractImage(path);
        QCOMPARE(cover.size(), QSize(4, 1024));
    }

    void handMadeFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QColor>("colour"); // invalid: no picture expected

        const QByteArray red = pngOf(Qt::red);
        const QByteArray green = pngOf(Qt::green);
        const QByteArray blue = pngOf(Qt::blue);
        const QColor none;
        // Larger than 127 bytes, so plain and sync-safe sizes differ.
        const QByteArray longTitle = char(0) + QByteArray(299, 'T');
        const QByteArray longDescription = QByteArray(150, 'd') + '\0';

        // --- ID3v2 ---
        QTest::newRow("v2.3 plain sizes, APIC after another frame")
            << "a.mp3"
            << id3Tag(3, id3Frame(3, "TIT2", longTitle)
                             + id3Frame(3, "APIC", apicPayload(0, longDescription, red)), 64)
            << QColor(Qt::red);
        QTest::newRow("v2.4 sync-safe sizes, APIC after another frame")
            << "a.mp3"
            << id3Tag(4, id3Frame(4, "TIT2", longTitle)
                             + id3Frame(4, "APIC", apicPayload(0, longDescription, green)))
            << QColor(Qt::green);
        QTest::newRow("v2.4 frame read with plain size misses")
            << "a.mp3"
            << id3Tag(4, id3Frame(3, "TIT2", longTitle)
                             + id3Frame(4, "APIC", apicPayload(0, longDescription, green)))
            << none;
        QTest::newRow("UTF-16 with BOM, zero byte pair across characters")
            << "a.mp3"
            << id3Tag(3, id3Frame(3, "APIC", apicPayload(1, "\xff\xfe" + utf16(QStringLiteral("A\u0100커버 사진"), false) + QByteArray(2, '\0'), blue)))
            << QColor(Qt::blue);
        QTest::newRow("UTF-16BE, zero byte pair across characters")
            << "a.mp3"
            << id3Tag(4, id3Frame(4, "APIC", apicPayload(2, utf16(QStringLiteral("\u4100A앨범"), true) + QByteArray(2, '\0'), red)))
            << QColor(Qt::red);
        QTest::newRow("UTF-8 description")
            << "a.mp3"
            << id3Tag(4, id3Frame(4, "APIC", apicPayload(3, QStringLiteral("앞 표지").toUtf8() + '\0', green)))
            << QColor(Qt::green);
        QTest::newRow("empty description, extra zeros before the image")
            << "a.mp3" << id3Tag(3, id3Frame(3, "APIC", apicPayload(0, QByteArray(4, '\0'), blue)))
            << QColor(Qt::blue);
        QTest::newRow("undecodable APIC, then a good one")
            << "a.mp3"
            << id3Tag(3, id3Frame(3, "APIC", apicPayload(0, "x\0"_ba, "not a picture at all"))
                             + id3Frame(3, "APIC", apicPayload(0, "y\0"_ba, green)))
            << QColor(Qt::green);
        QTest::newRow("only a non-image payload")
            << "a.mp3" << id3Tag(3, id3Frame(3, "APIC", apicPayload(0, "\0"_ba, QByteArray(300, 'J'))))
            << none;
        QTest::newRow("no tag") << "a.mp3" << QByteArray("\xff\xfb\x90\x00", 4) + QByteArray(400, '\0')
                                << none;
        QTest::newRow("no APIC, zero fill") << "a.mp3" << id3Tag(4, id3Frame(4, "TIT2", longTitle), 200)
                                            << none;
        QTest::newRow("tag size beyond the file")
            << "a.mp3" << id3Tag(3, id3Frame(3, "APIC", apicPayload(0, "\0"_ba, red))).chopped(1)
            << none;
        QTest::newRow("frame size 0xFFFFFFFF")
            << "a.mp3"
            << id3Tag(3, id3FrameRawSize("APIC", "\xff\xff\xff\xff"_ba, apicPayload(0, "\0"_ba, red)))
            << none;
        QTest::newRow("sync-safe frame size 0x0FFFFFFF")
            << "a.mp3"
            << id3Tag(4, id3FrameRawSize("APIC", "\x7f\x7f\x7f\x7f"_ba, apicPayload(0, "\0"_ba, red)))
            << none;
        QTest::newRow("frame size 0") << "a.mp3"
                                      << id3Tag(3, id3FrameRawSize("TIT2", QByteArray(4, '\0'), "")
                                                       + id3Frame(3, "APIC", apicPayload(0, "\0"_ba, red)))
                                      << none;
        QTest::newRow("MIME type without terminator")
            << "a.mp3" << id3Tag(3, id3Frame(3, "APIC", "\0image/png"_ba)) << none;
        QTest::newRow("UTF-16 description without terminator")
            << "a.mp3" << id3Tag(3, id3Frame(3, "APIC", apicPayload(1, "\xff\xfe" "a\0b\0"_ba, "")))
            << none;
        QTest::newRow("APIC ends after the MIME type")
            << "a.mp3" << id3Tag(3, id3Frame(3, "APIC", "\0image/png\0"_ba)) << none;
        QTest::newRow("header only") << "a.mp3" << QByteArray("ID3\x03\0\0\0\0\0\0", 10) << none;
        QTest::newRow("short header") << "a.mp3" << QByteArray("ID3\x03\0", 5) << none;
        QTest::newRow("empty file") << "a.mp3" << QByteArray() << none;
        QTest::newRow("ID3 in a WAV file") << "a.wav"
                                           << id3Tag(3, id3Frame(3, "APIC", apicPayload(0, "\0"_ba, red)))
                                                  + "RIFF"
                                           << QColor(Qt::red);
        QTest::newRow("no extension tries ID3") << "cover"
                                                << id3Tag(4, id3Frame(4, "APIC", apicPayload(0, "\0"_ba, blue)))
                                                << QColor(Qt::blue);

        // --- FLAC ---
        QTest::newRow("FLAC picture after STREAMINFO and VORBIS_COMMENT")
            << "a.flac" << flacStart() + flacBlock(6, true, flacPictureBody(green)) + QByteArray(64, 'A')
            << QColor(Qt::green);
        QTest::newRow("FLAC upper-case extension")
            << "A.FLAC" << flacStart() + flacBlock(6, true, flacPictureBody(red)) << QColor(Qt::red);
        QTest::newRow("FLAC undecodable picture, then a good one")
            << "a.flac"
            << flacStart() + flacBlock(6, false, flacPictureBody("junk junk junk"))
                   + flacBlock(6, true, flacPictureBody(blue))
            << QColor(Qt::blue);
        QTest::newRow("FLAC picture after the last block is not read")
            << "a.flac"
            << QByteArray("fLaC") + flacBlock(0, true, QByteArray(34, '\x11'))
                   + flacBlock(6, true, flacPictureBody(blue))
            << none;
        QTest::newRow("FLAC without picture") << "a.flac" << flacStart() + flacBlock(1, true, QByteArray(16, '\0'))
                                              << none;
        QTest::newRow("FLAC data length beyond the block uses what is there")
            << "a.flac" << flacStart() + flacBlock(6, true, flacPictureBody(red, "image/png", "", 0xFFFFFFFFLL))
            << QColor(Qt::red);
        QTest::newRow("FLAC MIME length 0xFFFFFFFF")
            << "a.flac"
            << flacStart() + flacBlock(6, true, flacPictureBody(red, "image/png", "", -1, 0xFFFFFFFFLL))
            << none;
        QTest::newRow("FLAC description length 0xFFFFFFFF")
            << "a.flac"
            << flacStart() + flacBlock(6, true, flacPictureBody(red, "image/png", "d", -1, -1, 0xFFFFFFFFLL))
            << none;
        QTest::newRow("FLAC picture block longer than the file")
            << "a.flac" << (flacStart() + flacBlock(6, true, flacPictureBody(red))).chopped(1) << none;
        QTest::newRow("FLAC picture block too short for its fields")
            << "a.flac" << flacStart() + flacBlock(6, true, QByteArray("\0\0\0\x03\0\0", 6)) << none;
        QTest::newRow("FLAC skipped block runs past the end")
            << "a.flac" << QByteArray("fLaC") + "\x04\xff\xff\xff"_ba + QByteArray(8, 'x') << none;
        QTest::newRow("FLAC short block header") << "a.flac" << QByteArray("fLaC\x06\x00", 6) << none;
        QTest::newRow("FLAC behind an ID3 tag")
            << "a.flac"
            << id3Tag(4, id3Frame(4, "APIC", apicPayload(0, "\0"_ba, green)))
                   + flacStart() + flacBlock(6, true, flacPictureBody(red))
            << QColor(Qt::green);
        QTest::newRow("FLAC data without extension is not read")
            << "flaccover" << flacStart() + flacBlock(6, true, flacPictureBody(red)) << none;

        // --- MP4 ---
        QTest::newRow("MP4 covr") << "a.m4a" << mp4WithCovr(mp4Data(green)) << QColor(Qt::green);
        for (const char *extension : {"mp4", "alac", "aac", "M4A"}) {
            QTest::addRow("MP4 covr in .%s", extension)
                << QStringLiteral("a.") + QLatin1String(extension) << mp4WithCovr(mp4Data(blue))
                << QColor(Qt::blue);
        }
        QTest::newRow("MP4 data too far from covr, then a near one")
            << "a.m4a"
            << QByteArray("covr") + QByteArray(16, '\0') + mp4Data(red) + mp4WithCovr(mp4Data(blue))
            << QColor(Qt::blue);
        QTest::newRow("MP4 undecodable data, then another covr")
            << "a.m4a" << mp4WithCovr(mp4Data("not an image")) + mp4WithCovr(mp4Data(green))
            << QColor(Qt::green);
        QTest::newRow("MP4 data size 0xFFFFFFFF")
            << "a.m4a" << mp4WithCovr(mp4Data(red, 0xFFFFFFFFLL)) << none;
        QTest::newRow("MP4 data size 15") << "a.m4a" << mp4WithCovr(mp4Data(red, 15)) << none;
        QTest::newRow("MP4 data box cut short") << "a.m4a" << mp4WithCovr(mp4Data(red)).chopped(1)
                                                << none;
        QTest::newRow("MP4 ends right after data") << "a.m4a" << QByteArray("\0\0\0\x20" "covr\0\0\0\x18" "data", 16)
                                                   << none;
        QTest::newRow("MP4 covr without data") << "a.m4a" << QByteArray("covrcovrcovr") << none;
    }
    void handMadeFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QColor, colour);

        const QString path = writeFile(name, bytes);
        QVERIFY(!path.isEmpty());
        const QImage image = CoverArtReader::extractImage(path);
        if (!colour.isValid()) {
            QVERIFY(image.isNull());
            QVERIFY(CoverArtReader::extract(path).isNull());
            return;
        }
        QVERIFY(!image.isNull());
        QCOMPARE(centreColour(image), colour);
    }

    void missingFileGivesNull()
    {
        for (const char *ext : {"mp3", "flac", "m4a", "wav", ""}) {
            const QString path = dir_ + QStringLiteral("/missing.") + QLatin1String(ext);
            QVERIFY(CoverArtReader::extractImage(path).isNull());
        }
    }

    void formatReadersStayInTheirLane()
    {
        const QString mp3 = mp3V24();
        const QString flacFile = flac();
        const QString mp4 = m4a();
        QVERIFY(!CoverArtReader::readId3(mp3).isNull());
        QVERIFY(CoverArtReader::readFlac(mp3).isNull());
        QVERIFY(CoverArtReader::readMp4(mp3).isNull());
        QVERIFY(!CoverArtReader::readFlac(flacFile).isNull());
        QVERIFY(CoverArtReader::readId3(flacFile).isNull());
        QVERIFY(!CoverArtReader::readMp4(mp4).isNull());
        QVERIFY(CoverArtReader::readId3(mp4).isNull());
        // An MP3 name is never searched for FLAC or MP4 structures.
        const QString disguised = dir_ + QStringLiteral("/really-flac.mp3");
        QFile::remove(disguised);
        QVERIFY(QFile::copy(flacFile, disguised));
        QVERIFY(CoverArtReader::extractImage(disguised).isNull());
    }

    void truncatedFilesGiveNull_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("mp3") << "mp3v24";
        QTest::newRow("mp3 v2.3") << "mp3v23";
        QTest::newRow("flac") << "flac";
        QTest::newRow("m4a") << "m4a";
    }
    void truncatedFilesGiveNull()
    {
        QFETCH(QString, kind);
        const QString source = kind == "mp3v24" ? mp3V24()
                             : kind == "mp3v23" ? mp3V23()
                             : kind == "flac"   ? flac()
                                                : m4a();
        QFile in(source);
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray whole = in.readAll();
        QFile pictureFile(kind == "mp3v24" || kind == "m4a" ? redPng_ : blueJpeg_);
        QVERIFY(pictureFile.open(QIODevice::ReadOnly));
        const QByteArray picture = pictureFile.readAll();
        const qsizetype pictureAt = whole.indexOf(picture);
        QVERIFY(pictureAt > 0);
        const qsizetype pictureEnd = pictureAt + picture.size();

        // Every cut before the picture's last byte gives nothing.
        const QString path = dir_ + QStringLiteral("/cut.") + QFileInfo(source).suffix();
        for (qsizetype length = 0; length < pictureEnd; ++length) {
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(whole.constData(), length);
            out.close();
            if (!CoverArtReader::extractImage(path).isNull())
                QFAIL(qPrintable(QStringLiteral("picture from a file cut at %1 of %2")
                                     .arg(length).arg(pictureEnd)));
        }
    }

    void id3TagSizeLimit()
    {
        // A tag claiming more than 16 MiB is not read, even when the file holds it.
        const QByteArray frame = id3Frame(4, "APIC", apicPayload(0, "\0"_ba, pngOf(Qt::red)));
        for (const quint32 tagSize : {0x1000000u, 0x1000001u}) {
            const QString path = dir_ + QStringLiteral("/big.mp3");
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(QByteArray("ID3\x04\0\0", 6) + syncSafe32(tagSize) + frame);
            QVERIFY(out.resize(10 + qint64(tagSize)));
            out.close();
            QCOMPARE(CoverArtReader::extractImage(path).isNull(), tagSize > 0x1000000u);
        }
    }

    void mp4CoverBeyond32MiBIsNotFound_data()
    {
        QTest::addColumn<qint64>("offset");
        QTest::addColumn<bool>("found");
        const QByteArray item = mp4WithCovr(mp4Data(pngOf(Qt::red)));
        QTest::newRow("ends at the limit") << qint64(0x2000000 - item.size()) << true;
        QTest::newRow("starts past the limit") << qint64(0x2000000) << false;
        QTest::newRow("straddles the limit") << qint64(0x2000000 - item.size() / 2) << false;
    }
    void mp4CoverBeyond32MiBIsNotFound()
    {
        QFETCH(qint64, offset);
        QFETCH(bool, found);
        const QByteArray item = mp4WithCovr(mp4Data(pngOf(Qt::red)));
        const QString path = dir_ + QStringLiteral("/far.m4a");
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QVERIFY(out.resize(offset)); // sparse zeros
        QVERIFY(out.seek(offset));
        out.write(item);
        out.close();
        QCOMPARE(!CoverArtReader::extractImage(path).isNull(), found);
    }

    void concurrentExtractionGivesTheSameImages()
    {
        const QStringList paths{mp3V24(), mp3V23(), flac(), m4a(),
                                writeFile("pool.mp3", id3Tag(3, id3Frame(3, "APIC", apicPayload(1, "\xff\xfe" "a\0\0\0"_ba, pngOf(Qt::green))))),
                                writeFile("pool-none.flac", flacStart() + flacBlock(1, true, QByteArray(8, '\0')))};
        QList<QImage> expected;
        for (const QString &path : paths)
            expected.append(CoverArtReader::extractImage(path));
        QCOMPARE(std::count_if(expected.cbegin(), expected.cend(),
                               [](const QImage &i) { return i.isNull(); }),
                 1);

        QStringList work;
        for (int round = 0; round < 40; ++round)
            work += paths;
        const QList<QImage> results =
            QtConcurrent::blockingMapped<QList<QImage>>(QThreadPool::globalInstance(), work,
                                         [](const QString &path) { return CoverArtReader::extractImage(path); });
        QCOMPARE(results.size(), work.size());
        for (int i = 0; i < results.size(); ++i)
            QCOMPARE(results.at(i), expected.at(i % paths.size()));
    }
};

QUENLARK_TEST_MAIN(TestCoverArtReader)
#include "tst_coverartreader.moc"
