// The stored audio-output choice as the engine and the main window read it:
// defaults, blank values, values as a settings file holds them, and the fixed
// order of the pass-through codecs.
#include "base/SettingsStores.h"
#include "engine/AudioOutputChoice.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

class TestAudioOutputChoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row is the text of a settings file, so values arrive as the store
    // reads them back from disk (text, not typed values).
    void readsStoredChoice_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("exclusive");
        QTest::addColumn<bool>("passthrough");
        QTest::addColumn<QString>("codecs");

        const QString all = QStringLiteral("ac3,eac3,dts,dts-hd,truehd");
        QTest::newRow("nothing stored") << QByteArray() << "auto" << false << false << all;
        QTest::newRow("blank device") << QByteArray("[audio]\ndevice=\"   \"\n") << "auto" << false << false << all;
        QTest::newRow("empty device") << QByteArray("[audio]\ndevice=\n") << "auto" << false << false << all;
        QTest::newRow("device trimmed")
            << QByteArray("[audio]\ndevice=\" alsa/hdmi:CARD=PCH \"\n") << "alsa/hdmi:CARD=PCH" << false << false << all;
        QTest::newRow("exclusive with pass-through")
            << QByteArray("[audio]\nexclusive=true\npassthrough=true\n") << "auto" << true << true << all;
        QTest::newRow("pass-through wish without exclusive")
            << QByteArray("[audio]\nexclusive=false\npassthrough=true\n") << "auto" << false << true << all;
        QTest::newRow("codec order fixed, not stored order")
            << QByteArray("[audio]\npt_truehd=true\npt_dts=false\npt_ac3=false\npt_dtshd=true\n") << "auto" << false
            << false << "eac3,dts-hd,truehd";
        QTest::newRow("only dts-hd")
            << QByteArray("[audio]\npt_ac3=false\npt_eac3=false\npt_dts=false\npt_truehd=false\n") << "auto" << false
            << false << "dts-hd";
        QTest::newRow("every codec off")
            << QByteArray("[audio]\npt_ac3=false\npt_eac3=false\npt_dts=false\npt_dtshd=false\npt_truehd=false\n")
            << "auto" << false << false << "";
        QTest::newRow("other groups ignored")
            << QByteArray("[video]\nexclusive=true\n[general]\npt_ac3=false\n") << "auto" << false << false << all;
    }

    void readsStoredChoice()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, device);
        QFETCH(bool, exclusive);
        QFETCH(bool, passthrough);
        QFETCH(QString, codecs);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("player.ini"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini);
        file.close();

        const QSettings store(path, QSettings::IniFormat);
        const AudioOutputChoice choice = AudioOutputChoice::read(store);
        QCOMPARE(choice.device, device);
        QCOMPARE(choice.exclusive, exclusive);
        QCOMPARE(choice.passthrough, passthrough);
        QCOMPARE(choice.codecList(), codecs);
        QCOMPARE(choice.codecs.join(QLatin1Char(',')), codecs);
    }

    // What the settings and the main window write (typed values, through the
    // player store) is what the reader gives back.
    void readsWhatThePlayerStoreHolds()
    {
        quenlark::test::clearPlayerStores();
        {
            QSettings store = SettingsStores::player();
            store.setValue(QStringLiteral("audio/device"), QStringLiteral("alsa/iec958:CARD=PCH"));
            store.setValue(QStringLiteral("audio/exclusive"), true);
            store.setValue(QStringLiteral("audio/passthrough"), true);
            store.setValue(QStringLiteral("audio/pt_eac3"), false);
        }
        const AudioOutputChoice choice = AudioOutputChoice::read(SettingsStores::player());
        QCOMPARE(choice.device, QStringLiteral("alsa/iec958:CARD=PCH"));
        QVERIFY(choice.exclusive);
        QVERIFY(choice.passthrough);
        QCOMPARE(choice.codecs, QStringList({QStringLiteral("ac3"), QStringLiteral("dts"), QStringLiteral("dts-hd"),
                                             QStringLiteral("truehd")}));
        quenlark::test::clearPlayerStores();
    }
};

QUENLARK_TEST_MAIN(TestAudioOutputChoice)
#include "tst_audiooutputchoice.moc"
