// The bits per sample a lossless or PCM file's header names: real files made
// by ffmpeg's encoders, and hand-made headers for the forms ffmpeg does not
// write and for damaged or lying ones.
#include "engine/SampleDepthReader.h"
#include "support/AudioHeaderBytes.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

using namespace quenlark::test;

namespace {

// A seekable device that counts the bytes read from it.
class CountingBuffer : public QBuffer
{
public:
    using QBuffer::QBuffer;
    qint64 bytesRead = 0;

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 got = QBuffer::readData(data, maxSize);
        bytesRead += std::max<qint64>(got, 0);
        return got;
    }
};

int bitsOf(const QByteArray &bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly))
        return -1;
    return SampleDepthReader::read(buffer);
}

} // namespace

class TestSampleDepthReader : public QObject
{
    Q_OBJECT

private slots:
    // What ffmpeg's encoders write, read from the files: libmpv decodes all
    // the 24-bit ones to 32-bit samples.
    void encodedFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("bits");
        QTest::newRow("24-bit FLAC") << "flac" << 24;
        QTest::newRow("24-bit ALAC in M4A") << "m4a" << 24;
        QTest::newRow("24-bit WAV (extensible)") << "wav" << 24;
        QTest::newRow("24-bit AIFF") << "aiff" << 24;
        QTest::newRow("24-bit WavPack") << "wv" << 24;
        QTest::newRow("16-bit FLAC") << "flac16" << 16;
        QTest::newRow("16-bit WAV") << "wav16" << 16;
        QTest::newRow("H.264 and AAC in MP4") << "aac" << 0;
    }

    void encodedFiles()
    {
        QFETCH(QString, kind);
        const QString path = kind == QLatin1String("flac16") ? MediaFixtures::toneFlac()
                             : kind == QLatin1String("wav16") ? MediaFixtures::toneWav()
                             : kind == QLatin1String("aac")   ? MediaFixtures::clip()
                                                              : MediaFixtures::tone24(kind);
        QVERIFY2(!path.isEmpty(), qPrintable(kind));
        QTEST(SampleDepthReader::read(path), "bits");
    }

    void handMadeHeaders_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("bits");
        const QByteArray id3 = id3Tag(3, id3Frame(3, "TIT2", QByteArray("\0title", 6)), 300);

        QTest::newRow("FLAC 20-bit") << flacHeader(20) << 20;
        QTest::newRow("FLAC 32-bit") << flacHeader(32) << 32;
        QTest::newRow("FLAC behind an ID3 tag") << id3 + flacHeader(24) << 24;
        QTest::newRow("FLAC whose first block is no STREAMINFO")
            << QByteArray("fLaC") + flacBlock(4, true, flacStreamInfo(24)) << 0;
        QTest::newRow("FLAC cut in its STREAMINFO") << flacHeader(24).left(20) << 0;

        QTest::newRow("WAV 16-bit") << wavHeader(1, 16) << 16;
        QTest::newRow("WAV 24 valid bits in 32") << wavHeader(1, 32, true, 24) << 24;
        QTest::newRow("WAV float") << wavHeader(3, 32) << 32;
        QTest::newRow("WAV double, extensible") << wavHeader(3, 64, true, 64) << 64;
        QTest::newRow("WAV mu-law") << wavHeader(7, 8) << 0;
        QTest::newRow("WAV with a chunk before its format") << wavHeader(1, 24, false, 0, 4001) << 24;
        QTest::newRow("RF64") << wavHeader(1, 24, false, 0, 0, "RF64") << 24;
        QTest::newRow("WAV whose first chunk claims 4 GiB")
            << QByteArray("RIFF\x40\0\0\0WAVEJUNK\xff\xff\xff\xff", 20) + wavHeader(1, 24).mid(12) << 0;
        QTest::newRow("WAV with the audio before the format")
            << QByteArray("RIFF\x40\0\0\0WAVEdata\0\0\0\0", 20) + wavHeader(1, 24).mid(12) << 0;

        QTest::newRow("AIFF 24-bit") << aiffHeader(24) << 24;
        QTest::newRow("AIFF-C little-endian 16-bit") << aiffHeader(16, "sowt") << 16;
        QTest::newRow("AIFF-C in24") << aiffHeader(24, "in24") << 24;
        QTest::newRow("AIFF-C fl32") << aiffHeader(32, "fl32") << 32;
        QTest::newRow("AIFF-C mu-law") << aiffHeader(16, "ulaw") << 0;

        QTest::newRow("WavPack 16-bit") << wavPackHeader(2) << 16;
        QTest::newRow("WavPack 24-bit") << wavPackHeader(3) << 24;
        QTest::newRow("WavPack float") << wavPackHeader(4, 0x80) << 32;
        QTest::newRow("WavPack DSD") << wavPackHeader(1, 0x80000000u) << 1;
        QTest::newRow("WavPack of an unknown version") << wavPackHeader(3, 0, 0x300) << 0;

        QTest::newRow("Monkey's Audio 24-bit") << apeHeader(3990, 24) << 24;
        QTest::newRow("Monkey's Audio 16-bit") << apeHeader(3990, 16) << 16;
        QTest::newRow("old Monkey's Audio 24-bit") << apeHeader(3950, 24) << 24;
        QTest::newRow("old Monkey's Audio 8-bit") << apeHeader(3950, 8) << 8;
        QTest::newRow("Monkey's Audio whose header lies past the end")
            << apeHeader(3990, 24).left(8) + littleEndian32(0x7fffffff) + apeHeader(3990, 24).mid(12) << 0;

        QTest::newRow("ALAC 24-bit") << mp4Header("alac", alacCookie(24)) << 24;
        QTest::newRow("ALAC 16-bit") << mp4Header("alac", alacCookie(16)) << 16;
        QTest::newRow("ALAC after its audio") << mp4Header("alac", alacCookie(24), true) << 24;
        QTest::newRow("ALAC cookie in a QuickTime wave box")
            << mp4Header("alac", mp4Box("wave", mp4Box("frma", "alac") + alacCookie(24))) << 24;
        QTest::newRow("ALAC without its cookie") << mp4Header("alac", QByteArray()) << 0;
        QTest::newRow("FLAC in MP4") << mp4Header("fLaC", dflaBox(24)) << 24;
        QTest::newRow("AAC in MP4") << mp4Header("mp4a", QByteArray()) << 0;
        QByteArray lyingBox = mp4Header("alac", alacCookie(24));
        lyingBox.replace(lyingBox.indexOf("moov") - 4, 4, bigEndian32(0x7fffffff));
        QTest::newRow("MP4 box larger than the file") << lyingBox << 0;

        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("MP3 frames") << QByteArray("\xff\xfb\x90\x64", 4).repeated(20) << 0;
    }

    void handMadeHeaders()
    {
        QFETCH(QByteArray, bytes);
        QTEST(bitsOf(bytes), "bits");
    }

    // The movie box of an M4A often follows its audio: only box headers are
    // read on the way, so a long song costs a few KB of reading, not its size.
    void readingStaysWithinItsBudget()
    {
        const QByteArray boxes = mp4Header("alac", alacCookie(24), true);
        const qsizetype moov = boxes.indexOf("moov") - 4;
        const QByteArray bigAudio = mp4Box("mdat", QByteArray(8 * 1024 * 1024, '\x5a'));
        QByteArray file = boxes.left(boxes.indexOf("mdat") - 4) + bigAudio + boxes.mid(moov);
        CountingBuffer buffer(&file);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        QCOMPARE(SampleDepthReader::read(buffer), 24);
        QVERIFY2(buffer.bytesRead <= SampleDepthReader::ReadBudget, qPrintable(QString::number(buffer.bytesRead)));

        // A leading ID3 tag that claims more than the file holds.
        QByteArray lying = id3Tag(4, QByteArray(), 0);
        lying.replace(6, 4, syncSafe32(0x0fffffff));
        lying += bigAudio;
        CountingBuffer lyingBuffer(&lying);
        QVERIFY(lyingBuffer.open(QIODevice::ReadOnly));
        QCOMPARE(SampleDepthReader::read(lyingBuffer), 0);
        QVERIFY(lyingBuffer.bytesRead <= SampleDepthReader::ReadBudget);
    }

    void missingFileHasNoDepth()
    {
        QTemporaryDir dir;
        QCOMPARE(SampleDepthReader::read(dir.filePath(QStringLiteral("없는 파일.flac"))), 0);
        QCOMPARE(SampleDepthReader::read(dir.path()), 0); // a folder
    }
};

QUENLARK_TEST_MAIN(TestSampleDepthReader)
#include "tst_sampledepthreader.moc"
