// Audio and render recovery after system sleep, audio device changes and
// display changes. A multichannel output that fell back to stereo on resume is
// re-negotiated in timed steps; the owed recovery survives a restart.
#include "app/MainWindow.h"

#include "base/SettingKeys.h"
#include "engine/MpvCore.h"
#include "engine/MpvWidget.h"

#include <QTimer>
#include <QtDebug>

// These delays apply from the next timer start on; a timer already running keeps the interval it
// was started with.
void MainWindow::setRecoveryTimings(const RecoveryTimings &timings)
{
    recoveryTimings_ = timings;
}

bool MainWindow::engineReady() const
{
    return videoWidget_ && engine() && engine()->isInitialized();
}

void MainWindow::scheduleSleepMultichannelRecovery()
{
    // The owed recovery is flagged and synced to settings before the engine check, so it persists
    // across a restart even when it has to wait for the engine.
    sleepMultichannelRecoveryPending_ = true;
    SettingKeys::AudioSleepRecoveryPending.write(settings_, true);
    settings_.sync();
    // When the engine is not ready, only the pending flag is set; no timer starts and the active
    // flag stays as it was.
    if (!engineReady()) {
        qInfo() << "[MainWindow] 절전 멀티채널 복구 보류: MPV 초기화 또는 파일 로드 대기";
        return;
    }
    // Counters are reset so that each scheduled recovery gets the full number of retries and
    // reopen put-offs.
    sleepMultichannelRecoveryActive_ = true;
    multichannelRetryCount_ = 0;
    outputReopenChecks_ = 0;
    audioRecoveryTimer_->start(recoveryTimings_.audioRecoveryMs);
    sleepStabilizeTimer_->start(recoveryTimings_.stabilizeMs);
    multichannelVerifyTimer_->start(recoveryTimings_.verifyMs);
    // The retry timer is started only by a failed verification, so a retry left over from an
    // earlier round is cancelled.
    multichannelRetryTimer_->stop();
    qInfo() << "[MainWindow] 절전 복귀 멀티채널 WASAPI 복구 단계 예약";
}

void MainWindow::stopRecoveryTimers()
{
    audioRecoveryTimer_->stop();
    sleepStabilizeTimer_->stop();
    multichannelVerifyTimer_->stop();
    multichannelRetryTimer_->stop();
    // Unlike finishSleepAudioRecovery, this keeps the pending flag and the stored setting, so a
    // suspend does not cancel the owed recovery.
    sleepMultichannelRecoveryActive_ = false;
    outputReopenChecks_ = 0;
}

void MainWindow::onAudioRecoveryTimeout()
{
    if (!videoWidget_ || !engine())
        return;
    engine()->reapplyAudioSessionPolicy();
    qInfo() << "[MainWindow] 절전/장치 변경 후 오디오 출력 복구 완료";
}

void MainWindow::onSleepStabilizeTimeout()
{
    if (!videoWidget_ || !engine())
        return;
    engine()->reapplyAudioSessionPolicy();
    qInfo() << "[MainWindow] 절전 복귀 안정화 단계: WASAPI 출력 재협상 완료";
}

bool MainWindow::checkAgainWhileOutputReopens(QTimer *check)
{
    // The renegotiation before a check reopens the output: until libmpv has
    // opened it again its channels are unknown, and a check then would take
    // "unknown" for "not stereo" and call the recovery done. The check comes
    // again shortly (a busy machine takes longer to reopen), for a while.
    constexpr int kMostPutOff = 40;
    // A positive channel count means the output has reopened. After 40 put-offs, 40 times
    // outputReopenCheckMs, the check runs anyway. Returning false tells the caller to check now.
    if (engine()->outputChannelCount() > 0 || outputReopenChecks_ >= kMostPutOff) {
        outputReopenChecks_ = 0;
        return false;
    }
    ++outputReopenChecks_;
    check->start(recoveryTimings_.outputReopenCheckMs);
    return true;
}

void MainWindow::verifyMultichannelOutput()
{
    MpvCore *core = engine();
    if (!videoWidget_ || !core)
        return;
    if (checkAgainWhileOutputReopens(multichannelVerifyTimer_))
        return;
    // A source that is not multichannel clears only the active flag. The pending flag stays set,
    // so recovery waits for a later multichannel file.
    if (!core->isMultichannelPcmSource()) {
        sleepMultichannelRecoveryActive_ = false;
        qInfo() << "[MainWindow] 멀티채널 PCM 검증 보류: 다음 멀티채널 파일에서 재개";
        return;
    }
    if (!core->checkStereoFallback()) {
        finishSleepAudioRecovery();
        return;
    }
    // A stereo fallback triggers one more renegotiation and hands further checking to the retry
    // timer.
    core->reapplyAudioSessionPolicy();
    multichannelRetryTimer_->start(recoveryTimings_.retryMs);
    qWarning() << "[MainWindow] 멀티채널 PCM stereo 폴백 감지 → 최종 WASAPI 재협상";
}

void MainWindow::retryMultichannelEndpoint()
{
    MpvCore *core = engine();
    if (!videoWidget_ || !core)
        return;
    if (checkAgainWhileOutputReopens(multichannelRetryTimer_))
        return;
    if (!core->isMultichannelPcmSource()) {
        sleepMultichannelRecoveryActive_ = false;
        qInfo() << "[MainWindow] 최종 멀티채널 PCM 검증 보류: 다음 파일에서 재개";
        return;
    }
    if (!core->checkStereoFallback()) {
        finishSleepAudioRecovery();
        return;
    }
    // Each failed retry check counts. Checks 1 and 2 renegotiate again, and check 3 gives up, so
    // there are at most 2 retries, which matches the "/2" in the log. The pending flag stays set.
    ++multichannelRetryCount_;
    if (multichannelRetryCount_ >= 3) {
        sleepMultichannelRecoveryActive_ = false;
        qWarning() << "[MainWindow] 절전 후 멀티채널 endpoint가 아직 안정화되지 않음; 다음 파일 로드 때 재시도";
        return;
    }
    core->reapplyAudioSessionPolicy();
    multichannelRetryTimer_->start(recoveryTimings_.retryMs);
    qWarning() << "[MainWindow] 멀티채널 endpoint 재협상 재시도" << multichannelRetryCount_ << "/2";
}

void MainWindow::finishSleepAudioRecovery()
{
    audioRecoveryTimer_->stop();
    sleepStabilizeTimer_->stop();
    multichannelVerifyTimer_->stop();
    multichannelRetryTimer_->stop();
    sleepMultichannelRecoveryPending_ = false;
    sleepMultichannelRecoveryActive_ = false;
    // This is the only place here that clears the pending flag and its stored setting.
    SettingKeys::AudioSleepRecoveryPending.remove(settings_);
    settings_.sync();
    qInfo() << "[MainWindow] 절전 복귀 멀티채널 WASAPI 복구 확인 완료";
}

void MainWindow::onSystemSuspending()
{
    if (videoWidget_)
        videoWidget_->suspendRender();
    // Timers are stopped so that recovery steps do not run against a suspended output.
    stopRecoveryTimers();
}

void MainWindow::onSystemResumed()
{
    if (videoWidget_)
        videoWidget_->resumeRender();
    // If the engine is ready, scheduleSleepMultichannelRecovery restarts this timer with
    // audioRecoveryMs. In that case resumeAudioMs applies only while the engine is not ready.
    audioRecoveryTimer_->start(recoveryTimings_.resumeAudioMs);
    scheduleSleepMultichannelRecovery();
}

void MainWindow::onAudioDevicesChanged()
{
    // Restarting the timer means a burst of device changes leads to a single reapply after the
    // last one.
    audioRecoveryTimer_->start(recoveryTimings_.deviceChangeMs);
}

void MainWindow::onDisplayChanged()
{
    // With this as the context, the repaint is dropped if the window is destroyed first.
    QTimer::singleShot(recoveryTimings_.displayRepaintMs, this, [this] {
        if (!videoWidget_)
            return;
        videoWidget_->update();
        qInfo() << "[MainWindow] 디스플레이 변경 후 렌더링 갱신 완료";
    });
}
