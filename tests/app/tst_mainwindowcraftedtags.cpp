// A crafted tag of hundreds of kilobytes (a title of "a:" repeated) passes
// through libmpv's log lines, the window title and the media controls as the
// file starts: the window goes on answering meanwhile. A watch thread posts
// calls to the GUI thread one after another from before the file is opened
// until its title shows; each must land within the suite's patience.
#include "base/DisplayText.h"
#include "engine/MpvCore.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMetaObject>
#include <QSemaphore>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using quenlark::test::kEventPatienceMs;
using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;

namespace {

// Posts one call after another to the GUI thread from a thread of its own
// and notes whether one did not land within the patience limit.
class GuiWatch
{
public:
    GuiWatch()
        : thread_([this] { run(); })
    {
    }
    ~GuiWatch() { stop(); }

    void stop()
    {
        stopping_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    bool missed() const { return missed_; }
    int answered() const { return answered_; }

private:
    void run()
    {
        while (!stopping_) {
            auto landed = std::make_shared<QSemaphore>();
            QMetaObject::invokeMethod(
                qApp, [landed] { landed->release(); }, Qt::QueuedConnection);
            const QDeadlineTimer limit(kEventPatienceMs);
            // In slices, so that stop() from the GUI thread is not held.
            while (!landed->tryAcquire(1, 50)) {
                if (stopping_)
                    return;
                if (limit.hasExpired()) {
                    missed_ = true;
                    return;
                }
            }
            ++answered_;
            // A sampling pace, not a wait for anything.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    std::atomic<bool> stopping_{false};
    std::atomic<bool> missed_{false};
    std::atomic<int> answered_{0};
    std::thread thread_;
};

// A 30 s MP3 (still playing when a busy machine reads its information) whose
// title tag is `title` (written through an FFmetadata file:
// a command-line argument may not be that long).
QString mp3Titled(const QString &name, const QString &title)
{
    const QString meta = MediaFixtures::cacheDir() + QStringLiteral("/.%1-%2.ffmeta")
                                                         .arg(name)
                                                         .arg(QCoreApplication::applicationPid());
    QFile file(meta);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return {};
    file.write(";FFMETADATA1\ntitle=" + title.toUtf8() + '\n');
    file.close();
    const QString made = MediaFixtures::make(
        name, {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
               QStringLiteral("sine=frequency=440:sample_rate=44100:duration=30"), QStringLiteral("-f"),
               QStringLiteral("ffmetadata"), QStringLiteral("-i"), meta, QStringLiteral("-map_metadata"),
               QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame")});
    QFile::remove(meta);
    return made;
}

} // namespace

class TestMainWindowCraftedTags : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowAnswersWhileACraftedTitleIsRead_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        // 400 KB: libmpv prints the tag in one log line.
        QTest::newRow("name-colon pairs") << QStringLiteral("crafted-a.mp3") << QStringLiteral("a:").repeated(200000);
        QTest::newRow("pairs of three") << QStringLiteral("crafted-pk.mp3") << QStringLiteral("p:k").repeated(140000);
    }
    void windowAnswersWhileACraftedTitleIsRead()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        const QString song = mp3Titled(name, title);
        QVERIFY(!song.isEmpty());

        MainWindowFixture fixture;
        fixture.window()->setPlaybackTimings(MainWindowFixture::quickPlayback());
        QVERIFY(fixture.showAndWaitReady());
        GuiWatch watch;
        QVERIFY(fixture.openAndWaitLoaded({song}));
        // The title comes from the tag, cut to what a view shows.
        const auto shownTitle = [&fixture, &title] {
            for (const QLabel *label : fixture.window()->findChildren<QLabel *>()) {
                for (const QString &shown : {label->text(), label->toolTip()}) {
                    if (shown.contains(title.left(64)))
                        return shown;
                }
            }
            return QString();
        };
        QTRY_VERIFY_WITH_TIMEOUT(!shownTitle().isEmpty(), kEventPatienceMs);
        QVERIFY(shownTitle().size() <= DisplayText::kMaxShownChars);
        // libmpv's lines of the file's start have been handled once the
        // engine is gone (it writes what it was handed before it goes).
        fixture.destroy();
        watch.stop();
        QVERIFY(!watch.missed());
        QVERIFY(watch.answered() > 0);
    }
};

QUENLARK_TEST_MAIN(TestMainWindowCraftedTags)
#include "tst_mainwindowcraftedtags.moc"
