// Audio and render recovery of the real main window after sleep, audio device
// and display changes. Sleep and resume come from a stand-in logind on a
// private bus; the engine is real libmpv playing a six-channel file. The
// step intervals are scaled down to a tenth.
#include "app/MainWindow.h"
#include "base/SettingsStores.h"
#include "engine/MpvCore.h"
#include "engine/MpvWidget.h"
#include "platform/SleepWatcher.h"
#include "support/FakeLogind.h"
#include "support/MainWindowFixture.h"
#include "support/MediaFixtures.h"
#include "support/TestEnv.h"
#include "support/Waits.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMutex>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <memory>

using quenlark::test::FakeLogind;
using quenlark::test::MainWindowFixture;
using quenlark::test::MediaFixtures;
using quenlark::test::PrivateBus;

namespace {

const QString kPendingKey = QStringLiteral("audio/sleep_multichannel_recovery_pending");

const QString kCarryOver = QStringLiteral("[MainWindow] 이전 절전 복귀의 멀티채널 복구를 다음 파일 로드 시 재개");
const QString kSleep = QStringLiteral("[MainWindow] 절전 진입 감지 → libmpv render context 정지");
const QString kResume = QStringLiteral("[MainWindow] 절전 복귀 감지 → 렌더링·오디오 출력 복구 예약");
const QString kScheduled = QStringLiteral("[MainWindow] 절전 복귀 멀티채널 WASAPI 복구 단계 예약");
const QString kNotReady = QStringLiteral("[MainWindow] 절전 멀티채널 복구 보류: MPV 초기화 또는 파일 로드 대기");
const QString kStep1 = QStringLiteral("[MainWindow] 절전/장치 변경 후 오디오 출력 복구 완료");
const QString kStep2 = QStringLiteral("[MainWindow] 절전 복귀 안정화 단계: WASAPI 출력 재협상 완료");
const QString kFallback = QStringLiteral("[MainWindow] 멀티채널 PCM stereo 폴백 감지 → 최종 WASAPI 재협상");
const QString kVerifyDeferred = QStringLiteral("[MainWindow] 멀티채널 PCM 검증 보류: 다음 멀티채널 파일에서 재개");
const QString kRetry1 = QStringLiteral("[MainWindow] 멀티채널 endpoint 재협상 재시도 1 /2");
const QString kRetry2 = QStringLiteral("[MainWindow] 멀티채널 endpoint 재협상 재시도 2 /2");
const QString kGiveUp
    = QStringLiteral("[MainWindow] 절전 후 멀티채널 endpoint가 아직 안정화되지 않음; 다음 파일 로드 때 재시도");
const QString kFinished = QStringLiteral("[MainWindow] 절전 복귀 멀티채널 WASAPI 복구 확인 완료");
const QString kDevice = QStringLiteral("[MainWindow] 오디오 장치 변경 감지 → 출력 정책 복구 예약");
const QString kDisplay = QStringLiteral("[MainWindow] 디스플레이 구성 변경 감지 → 렌더링 갱신 예약");
const QString kDisplayDone = QStringLiteral("[MainWindow] 디스플레이 변경 후 렌더링 갱신 완료");
const QString kPolicy = QStringLiteral("[MPV] 오디오 세션 정책:");
const QString kEngineFallback = QStringLiteral("[MPV] 절전 복귀 후 멀티채널 PCM이 stereo로 폴백됨:");
const QString kEngineRefreshed = QStringLiteral("[MPV] 속성 강제 갱신 완료");
const QString kLockReleased = QStringLiteral("[Sleep] 절전 지연 잠금 해제");
const QString kRenderStopped = QStringLiteral("[MpvWidget] 시스템 절전 진입");

const QString kSeparator = QStringLiteral(" | ");

QString joined(const QStringList &lines)
{
    return lines.join(kSeparator);
}

const QStringList kSteps{kScheduled, kNotReady, kStep1,   kStep2,  kFallback, kVerifyDeferred,
                         kRetry1,    kRetry2,   kGiveUp,  kFinished};

// Every log line with the time it was written, in nanoseconds since the
// recorder was made (fine enough that no two lines share a time).
class TimedLog
{
public:
    struct Line
    {
        qint64 ns;
        QString text;
    };

    TimedLog()
    {
        clock_.start();
        QMutexLocker lock(&mutex_);
        current_ = this;
        previous_ = qInstallMessageHandler(&TimedLog::handler);
    }

    ~TimedLog()
    {
        qInstallMessageHandler(previous_);
        QMutexLocker lock(&mutex_);
        current_ = nullptr;
    }

    qint64 now() const { return clock_.nsecsElapsed(); }

    QList<Line> lines() const
    {
        QMutexLocker lock(&mutex_);
        return lines_;
    }

    int count(const QString &text, qint64 since = 0) const { return int(times(text, since).size()); }

    QList<qint64> times(const QString &text, qint64 since = 0) const
    {
        QList<qint64> found;
        for (const Line &line : lines()) {
            if (line.ns >= since && line.text.startsWith(text))
                found << line.ns;
        }
        return found;
    }

    qint64 first(const QString &text, qint64 since = 0) const
    {
        const QList<qint64> found = times(text, since);
        return found.isEmpty() ? -1 : found.first();
    }

    // The lines since a time that are one of the given messages, in order,
    // joined for readable comparisons.
    QString sequence(const QStringList &texts, qint64 since = 0) const
    {
        QStringList found;
        for (const Line &line : lines()) {
            if (line.ns < since)
                continue;
            for (const QString &text : texts) {
                if (line.text == text) {
                    found << text;
                    break;
                }
            }
        }
        return found.join(kSeparator);
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        {
            QMutexLocker lock(&mutex_);
            if (current_)
                current_->lines_.append({current_->clock_.nsecsElapsed(), message});
        }
        if (previous_)
            previous_(type, context, message);
    }

    QElapsedTimer clock_;
    QList<Line> lines_;
    static inline QMutex mutex_;
    static inline TimedLog *current_ = nullptr;
    static inline QtMessageHandler previous_ = nullptr;
};

MainWindow::RecoveryTimings scaledTimings()
{
    MainWindow::RecoveryTimings t;
    t.resumeAudioMs = 120;
    t.audioRecoveryMs = 180;
    t.stabilizeMs = 520;
    t.verifyMs = 820;
    t.retryMs = 220;
    t.deviceChangeMs = 80;
    t.displayRepaintMs = 50;
    t.pendingResumeMs = 90;
    t.multichannelFormatMs = 25;
    t.outputReopenCheckMs = 25;
    return t;
}

// The least time in nanoseconds after which a timer of that many
// milliseconds may have fired: coarse timers may fire up to 5 % early.
qint64 earliest(int ms)
{
    return (qint64(ms) * 95 / 100 - 2) * 1000000;
}

QTimer *recoveryTimer(MainWindow *window, const char *name)
{
    return window->findChild<QTimer *>(QLatin1String(name));
}

QStringList activeRecoveryTimers(MainWindow *window)
{
    QStringList active;
    for (const char *name :
         {"audioRecoveryTimer", "sleepStabilizeTimer", "multichannelVerifyTimer", "multichannelRetryTimer"}) {
        QTimer *timer = recoveryTimer(window, name);
        if (!timer)
            active << QStringLiteral("missing ") + QLatin1String(name);
        else if (timer->isActive())
            active << QLatin1String(name);
    }
    return active;
}

QVariant storedPending()
{
    QSettings store = SettingsStores::player();
    store.sync();
    return store.value(kPendingKey);
}

int outputChannels(MpvCore *core)
{
    return core->property(QStringLiteral("audio-out-params/channel-count")).toInt();
}

int sourceChannels(MpvCore *core)
{
    return core->property(QStringLiteral("audio-params/channel-count")).toInt();
}

} // namespace

class TestMainWindowRecovery : public QObject
{
    Q_OBJECT

    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<FakeLogind> logind_;

    // A window whose sleep watcher listens to the stand-in logind; waits
    // until the watcher holds its delay lock (it subscribed before asking).
    std::unique_ptr<MainWindowFixture> makeWindow(int *lockIndex = nullptr,
                                                  const MainWindow::RecoveryTimings &timings = scaledTimings())
    {
        const int locks = logind_->lockCount();
        auto fixture = std::make_unique<MainWindowFixture>();
        fixture->window()->setRecoveryTimings(timings);
        if (!QTest::qWaitFor([&] { return logind_->lockCount() == locks + 1; }, quenlark::test::kEventPatienceMs))
            return {};
        if (lockIndex)
            *lockIndex = locks;
        return fixture;
    }

    // Plays the six-channel fixture paused, its output held at two channels:
    // by the output channel option (which the re-negotiation resets), or by
    // a downmix filter that no re-negotiation touches.
    // Also waits for the engine's own refresh shortly after the load, whose
    // format report could otherwise start a sequence in the middle of a test.
    bool playSixChannelAsStereo(MainWindowFixture &fixture, TimedLog &log, bool recoverable)
    {
        MpvCore *core = fixture.engine();
        if (!recoverable)
            core->setProperty(QStringLiteral("af"), QStringLiteral("format=channels=stereo"));
        const qint64 opened = log.now();
        if (!fixture.openAndWaitLoaded({MediaFixtures::sixChannel()}))
            return false;
        core->pause();
        // After the load: opening a file resets the output channel option.
        if (recoverable)
            core->setProperty(QStringLiteral("audio-channels"), QStringLiteral("stereo"));
        const bool ok
            = QTest::qWaitFor([core] { return sourceChannels(core) == 6 && outputChannels(core) == 2; },
                              quenlark::test::kEventPatienceMs)
              && QTest::qWaitFor([&] { return log.count(kEngineRefreshed, opened) > 0; }, quenlark::test::kEventPatienceMs)
              && core->isMultichannelPcmSource() && core->checkStereoFallback();
        if (!ok)
            qWarning() << "six-channel fixture: source" << sourceChannels(core) << "output" << outputChannels(core)
                       << "audio-channels" << core->property(QStringLiteral("audio-channels"))
                       << "af" << core->property(QStringLiteral("af"));
        return ok;
    }

    bool sleepAndWait(TimedLog &log)
    {
        const int before = log.count(kSleep);
        return logind_->sendPrepareForSleep(true)
               && QTest::qWaitFor([&] { return log.count(kSleep) == before + 1; }, quenlark::test::kEventPatienceMs);
    }

    // Returns the time of the resume as the window saw it, or -1.
    qint64 resumeAndWait(TimedLog &log)
    {
        const int before = log.count(kResume);
        if (!logind_->sendPrepareForSleep(false)
            || !QTest::qWaitFor([&] { return log.count(kResume) == before + 1; }, quenlark::test::kEventPatienceMs))
            return -1;
        return log.times(kResume).last();
    }

private Q_SLOTS:
    void initTestCase()
    {
        bus_ = std::make_unique<PrivateBus>();
        if (bus_->address().isEmpty())
            QSKIP("no dbus-daemon to run a private bus");
        QDBusConnection logindBus = QDBusConnection::connectToBus(bus_->address(), QStringLiteral("fake-logind"));
        QDBusConnection windowBus = QDBusConnection::connectToBus(bus_->address(), QStringLiteral("window-sleep"));
        QVERIFY(logindBus.isConnected() && windowBus.isConnected());
        logind_ = std::make_unique<FakeLogind>();
        QVERIFY(logind_->registerOn(logindBus));
        SleepWatcher::setDefaultBusName(QStringLiteral("window-sleep"));
    }

    void cleanupTestCase()
    {
        SleepWatcher::setDefaultBusName(QString());
        logind_.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("window-sleep"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-logind"));
        bus_.reset();
    }

    void init()
    {
        QSettings store = SettingsStores::player();
        store.clear();
        store.sync();
    }

    void sleepStopsRenderingThenWakeSchedulesRecovery()
    {
        TimedLog log;
        int lock = -1;
        // What the wake schedules is looked at before any of it is due, on a
        // machine however busy.
        MainWindow::RecoveryTimings pending = scaledTimings();
        pending.audioRecoveryMs = pending.stabilizeMs = pending.verifyMs = 10 * 60 * 1000;
        auto fixture = makeWindow(&lock, pending);
        QVERIFY(fixture);
        QVERIFY(fixture->showAndWaitReady());
        QVERIFY(playSixChannelAsStereo(*fixture, log, false));

        const qint64 asleep = log.now();
        QVERIFY(sleepAndWait(log));
        // Rendering stopped, and only then was logind let go.
        QTRY_VERIFY(logind_->lockReleased(lock));
        const qint64 stopped = log.first(kRenderStopped, asleep);
        QVERIFY(stopped > 0);
        QVERIFY(stopped < log.first(kLockReleased, asleep));
        QCOMPARE(activeRecoveryTimers(fixture->window()), QStringList());
        QVERIFY(!storedPending().isValid());

        const qint64 resumed = resumeAndWait(log);
        QVERIFY(resumed >= 0);
        QCOMPARE(log.count(QStringLiteral("[MpvWidget] 시스템 복귀: libmpv render context 복구 예약")), 1);
        QCOMPARE(activeRecoveryTimers(fixture->window()),
                 (QStringList{"audioRecoveryTimer", "sleepStabilizeTimer", "multichannelVerifyTimer"}));
        QCOMPARE(storedPending(), QVariant(true));
        QCOMPARE(log.sequence(kSteps, resumed), joined({kScheduled}));
        // A fresh delay lock guards the next sleep.
        QTRY_COMPARE(logind_->lockCount(), lock + 2);
    }

    void outputThatNeverRecoversIsRetriedThenGivenUp()
    {
        TimedLog log;
        auto fixture = makeWindow();
        QVERIFY(fixture);
        QVERIFY(fixture->showAndWaitReady());
        QVERIFY(playSixChannelAsStereo(*fixture, log, false));
        QVERIFY(sleepAndWait(log));
        const qint64 resumed = resumeAndWait(log);
        QVERIFY(resumed >= 0);

        QTRY_VERIFY_WITH_TIMEOUT(log.count(kGiveUp, resumed) == 1, quenlark::test::kEventPatienceMs);
        QCOMPARE(log.sequence(kSteps, resumed),
                 joined({kScheduled, kStep1, kStep2, kFallback, kRetry1, kRetry2, kGiveUp}));

        // Five re-negotiations: steps 1 and 2, the verification and two retries,
        // each at (or after) its scaled time; every check saw two channels.
        const QList<qint64> renegotiations = log.times(kPolicy, resumed);
        QCOMPARE(renegotiations.size(), 5);
        const QList<int> due{180, 520, 820, 1040, 1260};
        for (int i = 0; i < due.size(); ++i)
            QVERIFY2(renegotiations.at(i) - resumed >= earliest(due.at(i)),
                     qPrintable(QStringLiteral("re-negotiation %1 at %2 ms")
                                    .arg(i + 1)
                                    .arg((renegotiations.at(i) - resumed) / 1000000)));
        QVERIFY(renegotiations.at(4) - renegotiations.at(3) >= earliest(220));
        QVERIFY(log.first(kGiveUp, resumed) - resumed >= earliest(1480));
        QVERIFY(log.first(kGiveUp, resumed) - renegotiations.at(4) >= earliest(220));
        QCOMPARE(log.count(kEngineFallback, resumed), 4);
        QCOMPARE(outputChannels(fixture->engine()), 2);

        // The owed flag stays for the next file load; no step is pending.
        QCOMPARE(storedPending(), QVariant(true));
        QCOMPARE(activeRecoveryTimers(fixture->window()), QStringList());
    }

    void outputBackToSixChannelsFinishesAtVerification()
    {
        TimedLog log;
        auto fixture = makeWindow();
        QVERIFY(fixture);
        MainWindow::RecoveryTimings timings = scaledTimings();
        timings.verifyMs = 1500; // leave the output reloads time to settle before the check
        fixture->window()->setRecoveryTimings(timings);
        QVERIFY(fixture->showAndWaitReady());
        QVERIFY(playSixChannelAsStereo(*fixture, log, true));

        // What the verification saw: read right after it ran.
        int verifiedChannels = -1;
        QTimer *verify = recoveryTimer(fixture->window(), "multichannelVerifyTimer");
        QVERIFY(verify);
        connect(verify, &QTimer::timeout, this, [&] { verifiedChannels = outputChannels(fixture->engine()); });

        QVERIFY(sleepAndWait(log));
        const qint64 resumed = resumeAndWait(log);
        QVERIFY(resumed >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(log.count(kFinished, resumed) == 1, quenlark::test::kEventPatienceMs);
        QCOMPARE(log.sequence(kSteps, resumed), joined({kScheduled, kStep1, kStep2, kFinished}));
        QCOMPARE(verifiedChannels, 6);
        QCOMPARE(log.count(kEngineFallback, resumed), 0);
        QVERIFY(log.first(kFinished, resumed) - resumed >= earliest(1500));
        QVERIFY(!storedPending().isValid());
        QCOMPARE(activeRecoveryTimers(fixture->window()), QStringList());
    }

    void storedFlagResumesAfterTheFirstLoad()
    {
        SettingsStores::player().setValue(kPendingKey, true);
        TimedLog log;
        auto fixture = makeWindow();
        QVERIFY(fixture);
        QCOMPARE(log.count(kCarryOver), 1);
        QVERIFY(fixture->showAndWaitReady());
        // Nothing is armed before a file loads, so no step can come.
        QCOMPARE(activeRecoveryTimers(fixture->window()), QStringList());
        QCOMPARE(log.sequence(kSteps), QString());

        // A stereo file: the sequence runs its interval after the load and its
        // verification defers to the next multichannel file.
        // The engine logs the load just before it tells the window, whose own
        // handler starts the delay: the log line is the moment to count from.
        const qint64 openedAt = log.now();
        QSignalSpy loaded(fixture->engine(), &MpvCore::fileLoaded);
        fixture->window()->openFiles({MediaFixtures::clip()});
        QVERIFY(loaded.wait(quenlark::test::kEventPatienceMs));
        QTRY_VERIFY_WITH_TIMEOUT(log.count(kVerifyDeferred) == 1, quenlark::test::kEventPatienceMs);
        QCOMPARE(log.sequence(kSteps), joined({kScheduled, kStep1, kStep2, kVerifyDeferred}));
        const qint64 loadedAt = log.first(QStringLiteral("[MPV] FILE_LOADED:"), openedAt);
        QVERIFY(loadedAt > 0);
        QVERIFY(log.first(kScheduled) - loadedAt >= earliest(scaledTimings().pendingResumeMs));
        QCOMPARE(storedPending(), QVariant(true));

        // The next six-channel file picks it up and, with six channels out, finishes.
        fixture->engine()->setProperty(QStringLiteral("pause"), true);
        QVERIFY(fixture->openAndWaitLoaded({MediaFixtures::sixChannel()}));
        fixture->engine()->pause();
        QTRY_VERIFY_WITH_TIMEOUT(log.count(kFinished) == 1, quenlark::test::kEventPatienceMs);
        QCOMPARE(log.count(kEngineFallback), 0);
        QVERIFY(!storedPending().isValid());
    }

    void sleepMidSequenceStopsEveryTimerAndKeepsTheFlag()
    {
        TimedLog log;
        int lock = -1;
        auto fixture = makeWindow(&lock);
        QVERIFY(fixture);
        // Steps far enough apart to sleep again while all of them are pending
        // (before any output reload, whose format change could start a new
        // sequence on its own).
        MainWindow::RecoveryTimings timings = scaledTimings();
        timings.audioRecoveryMs = 5000;
        timings.stabilizeMs = 30000;
        timings.verifyMs = 40000;
        fixture->window()->setRecoveryTimings(timings);
        QVERIFY(fixture->showAndWaitReady());
        QVERIFY(playSixChannelAsStereo(*fixture, log, false));
        QVERIFY(sleepAndWait(log));
        const qint64 firstResume = resumeAndWait(log);
        QVERIFY(firstResume >= 0);
        QCOMPARE(activeRecoveryTimers(fixture->window()),
                 (QStringList{"audioRecoveryTimer", "sleepStabilizeTimer", "multichannelVerifyTimer"}));

        const qint64 slept = log.now();
        QVERIFY(sleepAndWait(log));
        QCOMPARE(log.sequence(kSteps, firstResume), joined({kScheduled}));
        QCOMPARE(activeRecoveryTimers(fixture->window()), QStringList());
        QCOMPARE(storedPending(), QVariant(true));
        QVERIFY(log.count(kRenderStopped, slept) >= 1);
        QTRY_VERIFY(logind_->lockReleased(lock + 1)); // the lock taken after the first resume
        // The steps run only from their timers, and a sequence says so when
        // it is scheduled. Past every shorter interval that could schedule
        // one again or re-arm a step (a file's or a format's owed recovery,
        // a retry, a check while the output reopens), the timers still stand
        // and nothing was scheduled: no step comes later either.
        QVERIFY(quenlark::test::waitPastInterval(
            std::max({timings.resumeAudioMs, timings.deviceChangeMs, timings.retryMs, timings.pendingResumeMs,
                      timings.multichannelFormatMs, timings.outputReopenCheckMs})));
        QCOMPARE(activeRecoveryTimers(fixture->window()), QStringList());
        QCOMPARE(log.sequence(kSteps, slept), QString());
        QCOMPARE(log.count(kPolicy, firstResume), 0);

        // The next resume starts again from step 1.
        const qint64 secondResume = resumeAndWait(log);
        QVERIFY(secondResume >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(log.count(kStep1, secondResume) == 1, quenlark::test::kEventPatienceMs);
        QCOMPARE(log.sequence(kSteps, secondResume), joined({kScheduled, kStep1}));
        QVERIFY(log.first(kStep1, secondResume) - secondResume >= earliest(timings.audioRecoveryMs));
        QCOMPARE(storedPending(), QVariant(true));
    }

    void resumeBeforeTheEngineIsReadyWaitsForAFile()
    {
        TimedLog log;
        // Its one step is looked at as pending before it is due, however busy
        // the machine.
        MainWindow::RecoveryTimings timings = scaledTimings();
        timings.resumeAudioMs = 5000;
        auto fixture = makeWindow(nullptr, timings); // never shown: the engine is not initialised
        QVERIFY(fixture);
        QVERIFY(!fixture->engine()->isInitialized());
        QVERIFY(sleepAndWait(log));
        const qint64 resumed = resumeAndWait(log);
        QVERIFY(resumed >= 0);
        QCOMPARE(log.sequence(kSteps, resumed), joined({kNotReady}));
        QCOMPARE(activeRecoveryTimers(fixture->window()), QStringList{"audioRecoveryTimer"});
        QTRY_VERIFY_WITH_TIMEOUT(log.count(kStep1, resumed) == 1, quenlark::test::kEventPatienceMs);
        QVERIFY(log.first(kStep1, resumed) - resumed >= earliest(timings.resumeAudioMs));
        // Nothing further is armed, so no further step can come.
        QCOMPARE(activeRecoveryTimers(fixture->window()), QStringList());
        QCOMPARE(log.sequence(kSteps, resumed), joined({kNotReady, kStep1}));
        QCOMPARE(storedPending(), QVariant(true));
    }

    void deviceChangesEndInOneRecovery()
    {
        TimedLog log;
        auto fixture = makeWindow();
        QVERIFY(fixture);
        QVERIFY(fixture->showAndWaitReady());
        MpvCore *core = fixture->engine();
        // Three changes, each half the debounce interval after the one
        // before. Each is announced from a timer that comes due before the
        // recovery the previous change armed, so however busy the machine,
        // no recovery can run between them.
        qint64 last = 0;
        int announced = 0;
        QTimer gap;
        gap.setSingleShot(true);
        gap.setTimerType(Qt::PreciseTimer);
        const auto announce = [&] {
            last = log.now();
            Q_EMIT core->audioDevicesChanged();
            if (++announced < 3)
                gap.start(scaledTimings().deviceChangeMs / 2);
        };
        connect(&gap, &QTimer::timeout, this, announce);
        announce();
        QTRY_COMPARE_WITH_TIMEOUT(announced, 3, quenlark::test::kEventPatienceMs);
        QCOMPARE(log.count(kDevice), 3);
        QTRY_VERIFY_WITH_TIMEOUT(log.count(kStep1) == 1, quenlark::test::kEventPatienceMs);
        QVERIFY(log.first(kStep1) - last >= earliest(80));
        QCOMPARE(activeRecoveryTimers(fixture->window()), QStringList());
        // Only step 1, once; no multichannel sequence and no owed flag.
        QCOMPARE(log.sequence(kSteps), joined({kStep1}));
        QCOMPARE(log.count(kPolicy, last), 1);
        QVERIFY(!storedPending().isValid());
    }

    void displayChangeRepaints()
    {
        TimedLog log;
        auto fixture = makeWindow();
        QVERIFY(fixture);
        QVERIFY(fixture->showAndWaitReady());
        QScreen *screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        const qint64 changed = log.now();
        Q_EMIT screen->geometryChanged(screen->geometry());
        QCOMPARE(log.count(kDisplay), 1);
        QTRY_VERIFY_WITH_TIMEOUT(log.count(kDisplayDone) == 1, quenlark::test::kEventPatienceMs);
        QVERIFY(log.first(kDisplayDone) - changed >= earliest(50));
        QCOMPARE(log.sequence(kSteps), QString());
    }
};

QUENLARK_TEST_MAIN(TestMainWindowRecovery)
#include "tst_mainwindowrecovery.moc"
