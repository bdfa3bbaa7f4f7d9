// Names of megabytes (a crafted name, and the titles libmpv makes from it)
// going to libmpv and back through the engine, against real libmpv and a
// loopback HTTP server that answers any address with a song. A network
// address that long is refused (no request could carry it): the long names
// here are edit lists of the song.
#include "engine/LongAddressRefusal.h"
#include "engine/LongNameShield.h"
#include "engine/LongNames.h"
#include "engine/MpvHookServer.h"
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "support/HeadlessEngine.h"
#include "support/LoopbackHttpServer.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"
#include "support/Waits.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <mpv/client.h>

#include <atomic>
#include <cstring>

using quenlark::test::kEventPatienceMs;
using quenlark::test::LoopbackHttpServer;
using quenlark::test::MediaFixtures;

class TestLongNames : public QObject
{
    Q_OBJECT

    LoopbackHttpServer server_;
    QString song_;

    // An address on the server whose file name is `chars` characters long.
    QString address(qsizetype chars, char fill = 'n') const
    {
        return server_.baseUrl().toString() + QLatin1Char('/') + QString(chars, QLatin1Char(fill))
               + QStringLiteral(".mp3");
    }

    // A name of `chars` characters that plays the song: an edit list of it,
    // with a parameter libmpv does not know (and says so by its name alone)
    // carrying the length. libmpv names the file by what follows its last '/'.
    QString longName(qsizetype chars, char fill = 'n') const
    {
        const QString head = QStringLiteral("edl://") + song_ + QStringLiteral(",x=");
        return head + QString(chars - head.size(), QLatin1Char(fill));
    }

    // The usual address, or a name too long for one.
    QString name(qsizetype chars) const
    {
        return qsizetype(chars) > qsizetype(LongAddressRefusal::kLongestAddressBytes) ? longName(chars) : address(chars);
    }

    static QStringList playlistNames(const MpvCore &core)
    {
        QStringList names;
        for (const QVariant &entry : core.property(QString::fromLatin1(MpvProperty::Playlist)).toList())
            names << entry.toMap().value(QStringLiteral("filename")).toString();
        return names;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A minute long, and read front to back: it plays on while it is read.
        song_ = MediaFixtures::longSong();
        QFile song(song_);
        QVERIFY(song.open(QIODevice::ReadOnly));
        LoopbackHttpServer::Response answer;
        answer.body = song.readAll();
        answer.contentType = "audio/mpeg";
        server_.route("GET", QStringLiteral("*"), answer);
        QVERIFY(server_.start());
    }

    void init()
    {
        quenlark::test::useHeadlessVideo();
        // The engine of the row before, which read the song from the same
        // server, is gone before this row's starts.
        QVERIFY(quenlark::test::awaitEngineTeardowns({&server_}));
    }

    void namesComeBackBounded_data()
    {
        QTest::addColumn<qsizetype>("chars");
        QTest::newRow("usual") << qsizetype(40);
        QTest::newRow("just past the bound") << LongNames::kLongBytes;
        QTest::newRow("17 MB") << qsizetype(17 * 1024 * 1024);
    }

    // The address plays, and the engine still knows it whole (the queue,
    // resume and recent files compare it); the titles libmpv made from it
    // come out cut, so no view keeps or lays out megabytes.
    void namesComeBackBounded()
    {
        QFETCH(qsizetype, chars);
        const QString url = name(chars);
        MpvCore core;
        QVERIFY(core.initialize(0));
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        QVERIFY(core.loadFile(url));
        core.pause(); // held loaded while it is read
        QVERIFY(loaded.wait(kEventPatienceMs));
        QVERIFY(loaded.last().at(0).toString() == url); // not QCOMPARE: it would print megabytes

        const QString fileName = url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
        QVariantList values;
        core.propertiesAsync({MpvProperty::MediaTitle, MpvProperty::Filename},
                             [&values](const QVariantList &read) { values = read; });
        QTRY_VERIFY_WITH_TIMEOUT(!values.isEmpty(), kEventPatienceMs);
        const QStringList read{values.at(0).toString(), values.at(1).toString(),
                               core.property(QString::fromLatin1(MpvProperty::Filename)).toString()};
        for (const QString &title : read) {
            if (LongNames::isLong(fileName)) {
                QVERIFY2(title.size() <= LongNames::kLongBytes + 1, qPrintable(QString::number(title.size())));
                QVERIFY(title.endsWith(QChar(0x2026)));
                QVERIFY(fileName.startsWith(title.chopped(1)));
            } else {
                QCOMPARE(title, fileName);
            }
        }
        const QStringList names = playlistNames(core);
        QCOMPARE(names.size(), 1);
        QVERIFY(names.first() == url);
    }

    void webVideoScriptIsShownNoLongAddress_data()
    {
        QTest::addColumn<qsizetype>("chars");
        QTest::addColumn<bool>("hidden");
        QTest::newRow("usual") << qsizetype(40) << false;
        QTest::newRow("17 MB") << qsizetype(17 * 1024 * 1024) << true;
    }

    // libmpv's web-video script reads the address of every file at its turn
    // of the load, and its copy would stay in its memory: at that turn (a
    // hook of the same priority stands in for it) a long address reads as a
    // short stand-in, and the file still opens at its own address.
    void webVideoScriptIsShownNoLongAddress()
    {
        QFETCH(qsizetype, chars);
        QFETCH(bool, hidden);
        const QString url = name(chars);
        MpvCore core;
        QVERIFY(core.initialize(0));
        std::atomic<qsizetype> seen{-1};
        std::atomic_bool seenStandIn{false};
        MpvHookServer script("web-video-turn", "on_load", MpvHookServer::kWebVideoHookPriority,
                             [&seen, &seenStandIn](mpv_handle *client) {
                                 char *shown = mpv_get_property_string(client, MpvProperty::StreamOpenFilename);
                                 if (!shown)
                                     return;
                                 seenStandIn = std::strcmp(shown, LongNameShield::standIn()) == 0;
                                 seen = qsizetype(std::strlen(shown));
                                 mpv_free(shown);
                             });
        QVERIFY(script.start(core.handle()));
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        QVERIFY(core.loadFile(url));
        core.pause();
        QVERIFY(loaded.wait(kEventPatienceMs));
        QVERIFY(loaded.last().at(0).toString() == url);
        script.stop();
        QCOMPARE(seenStandIn.load(), hidden);
        if (!hidden)
            QCOMPARE(seen.load(), url.toUtf8().size());
    }

    // A long name is handed to libmpv off the GUI thread: what is queued
    // behind it still lands behind it, and a new playlist started before it
    // has gone leaves nothing of it.
    void longNamesKeepTheirPlaceInThePlaylist()
    {
        const QString first = longName(17 * 1024 * 1024);
        const QString second = MediaFixtures::clip2();
        const QString third = longName(LongNames::kLongBytes * 2, 'm');
        MpvCore core;
        QVERIFY(core.initialize(0));
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        QVERIFY(core.loadFile(first));
        QVERIFY(core.loadFile(second, true));
        QVERIFY(core.loadFile(third, true));
        QVERIFY(loaded.wait(kEventPatienceMs));
        QTRY_COMPARE_WITH_TIMEOUT(playlistNames(core).size(), 3, kEventPatienceMs);
        QVERIFY(playlistNames(core) == QStringList({first, second, third}));

        // Replaced at once by a short name: only that one plays.
        loaded.clear();
        QVERIFY(core.loadFile(longName(LongNames::kLongBytes * 2)));
        QVERIFY(core.loadFile(second));
        QTRY_VERIFY_WITH_TIMEOUT(!loaded.isEmpty() && loaded.last().at(0).toString() == second, kEventPatienceMs);
        QCOMPARE(playlistNames(core), QStringList{second});
    }
};

QUENLARK_TEST_MAIN(TestLongNames)
#include "tst_longnames.moc"
