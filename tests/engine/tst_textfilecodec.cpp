// Text files as users bring them (subtitles, lyrics, playlists): the encoding
// found the way libmpv finds it, and the file written back byte for byte.
#include "engine/TextFileCodec.h"
#include "support/TestEnv.h"

#include <QStringEncoder>
#include <QTest>

Q_DECLARE_METATYPE(TextFileFormat::Encoding)
Q_DECLARE_METATYPE(TextFileFormat::LineEnd)

namespace {

using Encoding = TextFileFormat::Encoding;
using LineEnd = TextFileFormat::LineEnd;

const QString kKorean = QStringLiteral("1\n00:00:01,000 --> 00:00:02,000\n안녕하세요 똠방각하 뷁\n");
const QString kJapanese = QStringLiteral("[00:01.00]春はあけぼの\n[00:05.00]やうやう白くなりゆく山ぎは\n");
const QString kWestern = QStringLiteral("[00:01.00]Café déjà vu, à la française\n[00:05.00]Über die Straße\n");
const QString kChinese = QStringLiteral("[ti:月亮代表我的心]\n[00:01.00]你好世界\n[00:05.00]你问我爱你有多深\n");

// The text (its line ends kept) in the code page of that converter name.
QByteArray legacy(const QString &text, const char *codepage)
{
    QStringEncoder encoder(codepage);
    return encoder.encode(text);
}

QByteArray cp949(const QString &text)
{
    QStringEncoder encoder("windows-949");
    return encoder.encode(text);
}

QByteArray utf16(const QString &text, bool littleEndian)
{
    QStringEncoder encoder(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
    return encoder.encode(text);
}

QString crlf(QString text)
{
    return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

} // namespace

class TestTextFileCodec : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each form a subtitle or lyrics file comes in is read as libmpv reads it,
    // and written back unchanged gives the very same bytes.
    void readsAndWritesBackEachForm_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Encoding>("encoding");
        QTest::addColumn<bool>("mark");
        QTest::addColumn<LineEnd>("lineEnd");

        const QByteArray utf8Mark("\xEF\xBB\xBF");
        QTest::newRow("UTF-8") << kKorean.toUtf8() << kKorean << Encoding::Utf8 << false << LineEnd::LF;
        QTest::newRow("UTF-8, CR LF") << crlf(kKorean).toUtf8() << kKorean << Encoding::Utf8 << false
                                      << LineEnd::CRLF;
        QTest::newRow("UTF-8 with mark") << utf8Mark + crlf(kKorean).toUtf8() << kKorean << Encoding::Utf8
                                         << true << LineEnd::CRLF;
        QTest::newRow("UTF-16 LE with mark")
            << QByteArray("\xFF\xFE", 2) + utf16(crlf(kKorean), true) << kKorean << Encoding::Utf16LE << true
            << LineEnd::CRLF;
        QTest::newRow("UTF-16 BE with mark") << QByteArray("\xFE\xFF", 2) + utf16(kKorean, false) << kKorean
                                             << Encoding::Utf16BE << true << LineEnd::LF;
        QTest::newRow("CP949, CR LF") << cp949(crlf(kKorean)) << kKorean << Encoding::Legacy << false
                                      << LineEnd::CRLF;
        QTest::newRow("CP949, LF") << cp949(kKorean) << kKorean << Encoding::Legacy << false << LineEnd::LF;
        QTest::newRow("CP949 lyrics, no last line end")
            << cp949(QStringLiteral("[00:01.00]가사 첫 줄\r\n[00:02.00]둘째 줄")) << QStringLiteral("[00:01.00]가사 첫 줄\n[00:02.00]둘째 줄")
            << Encoding::Legacy << false << LineEnd::CRLF;
        // Lyrics from a Japanese and a Western program: read in their own
        // code page, written back in it.
        QTest::newRow("Shift-JIS lyrics") << legacy(crlf(kJapanese), "Shift_JIS") << kJapanese << Encoding::Legacy << false
                                          << LineEnd::CRLF;
        QTest::newRow("Latin-1 lyrics") << legacy(kWestern, "ISO-8859-1") << kWestern << Encoding::Legacy << false
                                        << LineEnd::LF;
        QTest::newRow("Latin-1, two accented letters side by side")
            << legacy(QStringLiteral("[00:01.00]Größe\n"), "ISO-8859-1") << QStringLiteral("[00:01.00]Größe\n")
            << Encoding::Legacy << false << LineEnd::LF;
        // Chinese lyrics in GB18030 sit where CP949 has Korean syllables and
        // Hanja: read as Chinese, long or short, and Korean with a few
        // Hanja still as Korean.
        QTest::newRow("GB18030 lyrics") << legacy(crlf(kChinese), "GB18030") << kChinese << Encoding::Legacy << false
                                        << LineEnd::CRLF;
        QTest::newRow("GB18030, one short line")
            << legacy(QStringLiteral("[00:01.00]你好世界\n"), "GB18030") << QStringLiteral("[00:01.00]你好世界\n")
            << Encoding::Legacy << false << LineEnd::LF;
        QTest::newRow("CP949 with a few Hanja")
            << cp949(QStringLiteral("[ti:春香傳]\n[00:01.00]사랑 사랑 내 사랑이야 어화둥둥 내 사랑\n"))
            << QStringLiteral("[ti:春香傳]\n[00:01.00]사랑 사랑 내 사랑이야 어화둥둥 내 사랑\n") << Encoding::Legacy << false
            << LineEnd::LF;
        QTest::newRow("old Mac line ends") << QByteArray("a\rb\r") << QStringLiteral("a\nb\n") << Encoding::Utf8
                                           << false << LineEnd::CR;
        QTest::newRow("ASCII") << QByteArray("[ti:x]\n") << QStringLiteral("[ti:x]\n") << Encoding::Utf8 << false
                               << LineEnd::LF;
        QTest::newRow("empty") << QByteArray() << QString() << Encoding::Utf8 << false << LineEnd::LF;
        QTest::newRow("a mark alone") << utf8Mark << QString() << Encoding::Utf8 << true << LineEnd::LF;
        // A second mark is text: it is neither dropped on reading nor doubled.
        QTest::newRow("two marks") << utf8Mark + utf8Mark + QByteArray("x") << QStringLiteral("\uFEFFx")
                                   << Encoding::Utf8 << true << LineEnd::LF;
    }

    void readsAndWritesBackEachForm()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QFETCH(Encoding, encoding);
        QFETCH(bool, mark);
        QFETCH(LineEnd, lineEnd);

        const TextFileCodec::Decoded read = TextFileCodec::decode(bytes);
        QCOMPARE(read.text, text);
        QCOMPARE(read.format.encoding, encoding);
        QCOMPARE(read.format.byteOrderMark, mark);
        QCOMPARE(read.format.lineEnd, lineEnd);
        QVERIFY(!read.lossy);

        const std::optional<QByteArray> written = TextFileCodec::encode(read.text, read.format);
        QVERIFY(written);
        QCOMPARE(*written, bytes);
    }

    // Only text that is UTF-8 throughout is UTF-8: one foreign byte, an
    // overlong form or a surrogate makes it the legacy code page.
    void utf8IsStrict_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("complete");
        QTest::addColumn<bool>("utf8");
        QTest::newRow("Korean") << QString::fromUtf8("가나다").toUtf8() << true << true;
        QTest::newRow("four-byte emoji") << QByteArray("\xF0\x9F\x98\x80") << true << true;
        QTest::newRow("CP949 syllable") << QByteArray("\xC7\xD1") << true << false;
        QTest::newRow("overlong slash") << QByteArray("\xC0\xAF") << true << false;
        QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << true << false;
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << true << false;
        QTest::newRow("stray continuation") << QByteArray("a\x80") << true << false;
        QTest::newRow("cut off, whole file") << QByteArray("a\xEA\xB0") << true << false;
        // The first megabyte of a longer file may end inside a character.
        QTest::newRow("cut off, partial read") << QByteArray("a\xEA\xB0") << false << true;
        QTest::newRow("bad byte, partial read") << QByteArray("\xC7\xD1 a") << false << false;
    }

    void utf8IsStrict()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, complete);
        QFETCH(bool, utf8);
        QCOMPARE(TextFileCodec::isValidUtf8(bytes, complete), utf8);
        QCOMPARE(TextFileCodec::decode(bytes, complete).format.encoding, utf8 ? Encoding::Utf8 : Encoding::Legacy);
    }

    // The first megabyte of a UTF-8 lyrics file cut inside a syllable is still
    // read as UTF-8, without the cut character.
    void aPartialReadKeepsItsEncoding()
    {
        const QByteArray bytes = QString::fromUtf8("가사 한 줄").toUtf8();
        const TextFileCodec::Decoded read = TextFileCodec::decode(bytes.left(bytes.size() - 1), false);
        QCOMPARE(read.format.encoding, Encoding::Utf8);
        QCOMPARE(read.text, QStringLiteral("가사 한 "));
    }

    // A character the file's encoding has no place for is not written as
    // something else: the caller must choose another encoding.
    void unencodableTextIsRefused()
    {
        TextFileFormat legacy;
        legacy.encoding = Encoding::Legacy;
        QVERIFY(!TextFileCodec::encode(QStringLiteral("웃음 😀"), legacy));
        QVERIFY(TextFileCodec::encode(QStringLiteral("웃음"), legacy));
        TextFileFormat utf8;
        QVERIFY(TextFileCodec::encode(QStringLiteral("웃음 😀"), utf8));
    }

    // Bytes that no code page reads (CP949 has no character for them and
    // uchardet finds none) are shown replaced, and the result says the text
    // would not write back the same.
    void undecodableBytesAreMarkedLossy()
    {
        const TextFileCodec::Decoded read = TextFileCodec::decode(QByteArray("ok \x81\x20"));
        QCOMPARE(read.format.encoding, Encoding::Legacy);
        QVERIFY(read.lossy);
        QCOMPARE(read.text, QStringLiteral("ok \uFFFD "));
        // A lead byte at the very end of a whole file is no character either.
        QVERIFY(TextFileCodec::decode(QByteArray("ok \x81")).lossy);
    }

    void labelsSayEncodingAndLineEnds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("label");
        QTest::newRow("CP949") << cp949(QStringLiteral("가\r\n")) << QStringLiteral("CP949 · CRLF");
        QTest::newRow("UTF-8 BOM") << QByteArray("\xEF\xBB\xBF\x61\n") << QStringLiteral("UTF-8 BOM · LF");
        QTest::newRow("UTF-16") << QByteArray("\xFF\xFE\x61\x00", 4) << QStringLiteral("UTF-16 LE · LF");
        QTest::newRow("Shift-JIS") << legacy(crlf(kJapanese), "Shift_JIS") << QStringLiteral("SHIFT_JIS · CRLF");
        QTest::newRow("Latin-1") << legacy(kWestern, "ISO-8859-1") << QStringLiteral("ISO-8859-1 · LF");
        QTest::newRow("GB18030") << legacy(QStringLiteral("[00:01.00]你好世界\n"), "GB18030")
                                 << QStringLiteral("GB18030 · LF");
    }

    void labelsSayEncodingAndLineEnds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, label);
        QCOMPARE(TextFileCodec::decode(bytes).format.label(), label);
    }
};

QUENLARK_TEST_MAIN(TestTextFileCodec)
#include "tst_textfilecodec.moc"
