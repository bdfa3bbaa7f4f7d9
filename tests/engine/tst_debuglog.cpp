// The debug logs are switched on by QUENLARK_DEBUG, read once per process, so
// this test runs in its own process with the variable set before the first line.
#include "base/HttpHeaders.h"
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "platform/LogFiles.h"
#include "support/HeadlessEngine.h"
#include "support/LoopbackHttpServer.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>

#include <mpv/client.h>

#include <vector>

#include <sys/stat.h>

class TestDebugLog : public QObject
{
    Q_OBJECT

    static QStringList appLogLines()
    {
        QFile f(LogFiles::appLogPath());
        if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // Sets a string, a list of strings or a map of strings as one node.
    static bool setNode(mpv_handle *handle, const char *name, const QVariant &value)
    {
        QList<QByteArray> keys;
        QList<QByteArray> strings;
        if (value.typeId() == QMetaType::QVariantMap) {
            const QVariantMap map = value.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it) {
                keys << it.key().toUtf8();
                strings << it.value().toString().toUtf8();
            }
        } else if (value.typeId() == QMetaType::QStringList) {
            for (const QString &item : value.toStringList())
                strings << item.toUtf8();
        } else {
            const QByteArray text = value.toString().toUtf8();
            return mpv_set_property_string(handle, name, text.constData()) >= 0;
        }
        std::vector<mpv_node> items(size_t(strings.size()));
        std::vector<char *> itemKeys;
        for (qsizetype i = 0; i < strings.size(); ++i) {
            items[size_t(i)].format = MPV_FORMAT_STRING;
            items[size_t(i)].u.string = strings[i].data();
            if (!keys.isEmpty())
                itemKeys.push_back(keys[i].data());
        }
        mpv_node_list list{int(items.size()), items.data(), itemKeys.empty() ? nullptr : itemKeys.data()};
        mpv_node node;
        node.format = keys.isEmpty() ? MPV_FORMAT_NODE_ARRAY : MPV_FORMAT_NODE_MAP;
        node.u.list = &list;
        return mpv_set_property(handle, name, MPV_FORMAT_NODE, &node) >= 0;
    }

    static QString readAll(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    static QString mpvLog() { return readAll(LogFiles::mpvLogPath()); }

    static int modeOf(const QString &path)
    {
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return -1;
        return int(st.st_mode & 0777);
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("QUENLARK_DEBUG", "1");
        quenlark::test::useHeadlessVideo();
    }

    void writesTimedLinesWithoutCredentials()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        QSignalSpy errors(&core, &MpvCore::errorOccurred);
        // Nothing listens on port 9: the load fails fast, after the address was logged.
        core.loadFile(QStringLiteral("http://alice:pa55word@127.0.0.1:9/v.mp4?access_token=SECRET1&t=3"), false);
        QVERIFY(errors.wait(quenlark::test::kEventPatienceMs));
        MpvCore::debugLog(QStringLiteral("마지막 줄"));

        const QStringList lines = appLogLines();
        QVERIFY(!lines.isEmpty());
        static const QRegularExpression format(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\S"));
        for (const QString &line : lines)
            QVERIFY2(format.match(line).hasMatch(), qPrintable(line));
        QCOMPARE(lines.last().mid(13), QStringLiteral("마지막 줄"));

        const QString all = lines.join(QLatin1Char('\n'));
        QVERIFY(all.contains(QStringLiteral("loadFile: http://127.0.0.1:9/v.mp4?access_token=***&t=*** mode=replace")));
        QVERIFY(all.contains(QStringLiteral("자막 스타일 적용: font=맑은 고딕 size=36")));
        QVERIFY(!all.contains(QStringLiteral("pa55word")));
        QVERIFY(!all.contains(QStringLiteral("SECRET1")));
        QVERIFY(!all.contains(QStringLiteral("alice")));

        // libmpv's own log holds what libmpv said about the address, redacted too.
        QFile mpvLog(LogFiles::mpvLogPath());
        QVERIFY(mpvLog.open(QIODevice::ReadOnly));
        const QString mpvLines = QString::fromUtf8(mpvLog.readAll());
        QVERIFY(mpvLines.contains(QStringLiteral("127.0.0.1:9/v.mp4?access_token=***&t=***")));
        for (const QString &secret : {QStringLiteral("pa55word"), QStringLiteral("SECRET1"), QStringLiteral("alice")})
            QVERIFY2(!mpvLines.contains(secret), qPrintable(secret));

        // Both logs are private to the user.
        QCOMPARE(modeOf(LogFiles::appLogPath()), 0600);
        QVERIFY(QFile::exists(LogFiles::mpvLogPath()));
        QCOMPARE(modeOf(LogFiles::mpvLogPath()), 0600);
        QCOMPARE(modeOf(LogFiles::logDirectory()), 0700);
    }

    // libmpv at its debug level names every option it is given and every
    // command it runs, headers and helper arguments included; its demuxers
    // and yt-dlp hook quote what they open. None of the secrets reaches a
    // log file.
    void keepsHeadersOptionsAndAddressesOutOfTheLogs()
    {
        quenlark::test::LoopbackHttpServer server;
        QVERIFY(server.start());
        QFile tone(quenlark::test::MediaFixtures::toneWav());
        QVERIFY(tone.open(QIODevice::ReadOnly));
        server.route("GET", QStringLiteral("/dav/a.wav"), tone.readAll(), "audio/wav");

        MpvCore core;
        QVERIFY(core.initialize(0));
        QSignalSpy loaded(&core, &MpvCore::fileLoaded);
        // Helper arguments as a user's yt-dlp set-up may hold them.
        core.command({MpvCommand::ChangeList, MpvProperty::YtdlRawOptions, QStringLiteral("append"),
                      QStringLiteral("password=Ytdl5ecretPw")});
        core.command({MpvCommand::ChangeList, MpvProperty::YtdlRawOptions, QStringLiteral("append"),
                      QStringLiteral("add-header=Cookie:session=Cook1eValue")});
        const QString url = server.baseUrl().toString() + QStringLiteral("/dav/a.wav");
        QVERIFY(core.loadFile(url, false,
                              {HttpHeaderFields::basicAuthorization(QStringLiteral("alice"), QStringLiteral("BasicPa55word")),
                               {QStringLiteral("Api-Key"), QStringLiteral("ApiKeyValue9")}}));
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        QVERIFY(core.loadFile(url, false, {HttpHeaderFields::bearerAuthorization(QStringLiteral("ya29.BearerTok3n"))}));
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        // A credentialed address that fails: libmpv names it in its errors.
        QSignalSpy failed(&core, &MpvCore::loadFailed);
        QVERIFY(core.loadFile(QStringLiteral("http://bob:AddrPa55@127.0.0.1:9/x.mkv?sig=Sig5ecret&t=1"), false));
        QVERIFY(failed.wait(quenlark::test::kEventPatienceMs));
        core.shutdown();

        QString logs;
        for (const QString &path : {LogFiles::appLogPath(), LogFiles::mpvLogPath()}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            logs += QString::fromUtf8(file.readAll());
        }
        QVERIFY(logs.contains(QStringLiteral("/dav/a.wav")));
        const QByteArray basic = HttpHeaderFields::basicAuthorization(QStringLiteral("alice"),
                                                                      QStringLiteral("BasicPa55word")).value.mid(6).toLatin1();
        for (const QString &secret : {QString::fromLatin1(basic), QStringLiteral("ApiKeyValue9"),
                                      QStringLiteral("BearerTok3n"), QStringLiteral("Ytdl5ecretPw"),
                                      QStringLiteral("Cook1eValue"), QStringLiteral("AddrPa55"),
                                      QStringLiteral("Sig5ecret")})
        {
            const qsizetype at = logs.indexOf(secret);
            QVERIFY2(at < 0, qPrintable(logs.mid(std::max<qsizetype>(0, logs.lastIndexOf(QLatin1Char('\n'), at)), 400)));
        }
    }

    // What the player sets that can carry a cookie, a header or a
    // credential is masked whole, however libmpv writes it: a map of
    // libavformat's options with quotes of its own, a list of cookies one a
    // line (libmpv passes each line on alone), a list of header fields.
    void masksWhatCarriesSecrets_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QStringList>("secrets");
        QTest::newRow("cookies of libavformat, one a line")
            << "stream-lavf-o"
            << QVariant(QVariantMap{{QStringLiteral("cookies"),
                                     QStringLiteral("sess=Ck1Value; domain=h:80; path=/\nnext=Ck2Value; domain=h:80; path=/")}})
            << QStringList{"Ck1Value", "Ck2Value"};
        QTest::newRow("header fields") << "http-header-fields"
                                       << QVariant(QStringList{QStringLiteral("Referer: http://h/"),
                                                               QStringLiteral("X-Signed: Hdr1Value")})
                                       << QStringList{"Hdr1Value"};
        QTest::newRow("user agent") << "user-agent" << QVariant(QStringLiteral("Agent \"Ua1Value\"")) << QStringList{"Ua1Value"};
        QTest::newRow("proxy with a login") << "http-proxy" << QVariant(QStringLiteral("http://u:Px1Value@127.0.0.1:3128"))
                                            << QStringList{"Px1Value"};
    }
    void masksWhatCarriesSecrets()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        QFETCH(QStringList, secrets);
        MpvCore core;
        QVERIFY(core.initialize(0));
        // As the engine's hooks set them: libmpv's nodes (a map, a list).
        QVERIFY(setNode(core.handle(), name.toUtf8().constData(), value));
        // The line libmpv writes once it has set it.
        const QString set = QStringLiteral("Set property: ") + name;
        QTRY_VERIFY(mpvLog().contains(set));
        core.shutdown();
        const QString log = mpvLog();
        for (const QString &secret : secrets)
            QVERIFY2(!log.contains(secret), qPrintable(log.mid(log.lastIndexOf(set), 300)));
    }

    // An address whose password holds a line break: libmpv writes each of
    // its lines alone ("Opening http://u4:Hq4" / "z@127.0.0.1:9/..."), and the
    // two are redacted as the one message they were. Query values go
    // whatever their names.
    void redactsAMessageLibmpvSplits()
    {
        MpvCore core;
        QVERIFY(core.initialize(0));
        QSignalSpy failed(&core, &MpvCore::loadFailed);
        QVERIFY(core.loadFile(QStringLiteral("http://u4:Hq4Sp\nz7Lb@127.0.0.1:9/split.mp4?st=St1Value&hmac=Hm1Value"), false));
        QVERIFY(failed.wait(quenlark::test::kEventPatienceMs));
        core.shutdown();
        QString logs;
        for (const QString &path : {LogFiles::appLogPath(), LogFiles::mpvLogPath()})
            logs += readAll(path);
        QVERIFY(logs.contains(QStringLiteral("split.mp4?st=***&hmac=***")));
        for (const QString &secret : {QStringLiteral("Hq4Sp"), QStringLiteral("z7Lb"), QStringLiteral("St1Value"),
                                      QStringLiteral("Hm1Value")}) {
            const qsizetype at = logs.indexOf(secret);
            QVERIFY2(at < 0, qPrintable(logs.mid(std::max<qsizetype>(0, at - 200), 400)));
        }
    }

    void variableIsReadOnce()
    {
        const int before = int(appLogLines().size());
        qunsetenv("QUENLARK_DEBUG");
        MpvCore::debugLog(QStringLiteral("still written"));
        QCOMPARE(int(appLogLines().size()), before + 1);
    }
};

QUENLARK_TEST_MAIN(TestDebugLog)
#include "tst_debuglog.moc"
