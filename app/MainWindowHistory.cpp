// What the window remembers between runs: resume positions, recent files,
// play statistics and the window's geometry, pin state and volume; plus the
// window title and the taskbar progress.
#include "app/MainWindow.h"

#include "engine/MpvCore.h"
#include "engine/MpvWidget.h"
#include "online/SMTCManager.h"
#include "platform/KeepAwake.h"
#include "platform/TaskbarProgress.h"
#include "player/ControlBar.h"
#include "player/TitleBar.h"

#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDateTime>
#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QTimer>

namespace {

bool isWebAddress(const QString &path)
{
    return path.startsWith(QLatin1String("http"));
}

} // namespace

QString MainWindow::resumeKey(const QString &path)
{
    const size_t hash = qHash(QStringView(path), 0);
    return QStringLiteral("resume/") + QString::number(quint64(hash), 16);
}

QString MainWindow::statsKey(const QString &path)
{
    return QStringLiteral("stats/")
           + QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5).toHex());
}

void MainWindow::saveResumePosition()
{
    if (currentFile_.isEmpty() || position_ < 5.0)
        return;
    if (isWebAddress(currentFile_) || !settings_.value(QStringLiteral("general/remember_pos"), true).toBool())
        return;
    if (duration_ > 0 && position_ / duration_ > 0.95)
        settings_.remove(resumeKey(currentFile_));
    else
        settings_.setValue(resumeKey(currentFile_), position_);
}

void MainWindow::restoreResumePosition(const QString &path)
{
    if (!settings_.value(QStringLiteral("general/remember_pos"), true).toBool())
        return;
    const double x = settings_.value(resumeKey(path), 0.0).toDouble();
    if (x <= 5.0)
        return;
    MpvCore *core = engine();
    core->seek(x, false);
    const qint64 whole = qint64(x);
    core->command({QStringLiteral("show-text"),
                   QStringLiteral("이어보기: %1:%2부터 재생").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0')),
                   QStringLiteral("3000")});
}

void MainWindow::removeResumeEntry(const QString &path)
{
    if (!path.isEmpty())
        settings_.remove(resumeKey(path));
}

void MainWindow::addRecentFile(const QString &path)
{
    QStringList recent = settings_.value(QStringLiteral("recent/files")).toStringList();
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > 10)
        recent.removeLast();
    settings_.setValue(QStringLiteral("recent/files"), recent);
}

void MainWindow::countPlay(const QString &path)
{
    const QString key = statsKey(path);
    const int count = settings_.value(key + QStringLiteral("/count"), 0).toInt();
    settings_.setValue(key + QStringLiteral("/count"), count + 1);
    settings_.setValue(key + QStringLiteral("/last_played"), QDateTime::currentDateTime().toString(Qt::ISODate));
    settings_.setValue(key + QStringLiteral("/path"), path);
}

void MainWindow::updateTaskbarProgress(double position, double duration, bool paused, bool stopped)
{
    if (!taskbarClock_.isValid())
        taskbarClock_.start();
    const qint64 now = taskbarClock_.elapsed();
    const bool normal = !paused && !stopped && duration > 0;
    if (normal && lastTaskbarUpdateMs_ >= 0 && now - lastTaskbarUpdateMs_ < 250)
        return;
    lastTaskbarUpdateMs_ = now;
    if (!taskbar_->isAvailable())
        return;
    if (stopped || duration <= 0) {
        taskbar_->setState(TaskbarProgress::NoProgress);
        return;
    }
    taskbar_->setState(paused ? TaskbarProgress::Paused : TaskbarProgress::Normal);
    taskbar_->setValue(quint64(position * 1000), quint64(duration * 1000));
}

void MainWindow::updateWindowTitle(const QString &name)
{
    const QString title = name.isEmpty() ? QStringLiteral("푸레담솔") : QStringLiteral("푸레담솔 — %1").arg(name);
    setWindowTitle(title);
    titleBar_->setMediaTitle(title);
}

void MainWindow::restoreWindowState()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    const int w = area.width();
    const int h = area.height();
    const QSize minimum(std::min(w, 800), std::min(h, 540));
    const QSize fallback(std::max(std::min(w, 800), std::min({w, 1440, 72 * w / 100})),
                         std::max(std::min(h, 540), std::min({h, 900, 72 * h / 100})));

    const QSize savedSize = settings_.value(QStringLiteral("window/size")).toSize();
    const QPoint savedPos = settings_.value(QStringLiteral("window/pos"), QPoint(-1, -1)).toPoint();
    const auto centred = [&area](const QSize &size) {
        return QPoint(area.center().x() - size.width() / 2, area.center().y() - size.height() / 2);
    };

    QSize size;
    QPoint pos;
    const bool usable = savedSize.isValid() && !savedSize.isEmpty() && savedSize.width() <= w
                        && savedSize.height() <= h && savedSize.width() >= minimum.width()
                        && savedSize.height() >= minimum.height()
                        && (savedPos.x() < 0 || QRect(savedPos, savedSize).intersects(area));
    if (usable) {
        size = savedSize;
        pos = savedPos.x() < 0 ? centred(size) : savedPos;
    } else {
        size = fallback;
        pos = centred(size);
        settings_.setValue(QStringLiteral("window/size"), size);
        settings_.setValue(QStringLiteral("window/pos"), pos);
    }
    resize(size);
    move(pos);

    if (settings_.value(QStringLiteral("window/alwaysOnTop"), false).toBool()) {
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
        titleBar_->setPinned(true);
    }

    const int volume = settings_.value(QStringLiteral("audio/volume"), 100).toInt();
    engine()->setVolume(volume);
    controlBar_->setVolume(volume);

    if (!multiSession_ && settings_.value(QStringLiteral("audio/exclusive"), false).toBool()) {
        engine()->setAudioExclusive(true);
        if (settings_.value(QStringLiteral("audio/passthrough"), false).toBool())
            engine()->setPassthroughCodecs(passthroughCodecsFromSettings());
    }
}

void MainWindow::saveWindowState()
{
    settings_.setValue(QStringLiteral("window/size"), size());
    settings_.setValue(QStringLiteral("window/pos"), pos());
    // An engine that never started reports its neutral 100; the user's
    // stored volume must not be overwritten with that.
    if (engine() && engine()->isInitialized())
        settings_.setValue(QStringLiteral("audio/volume"), engine()->volume());
    windowStateSaved_ = true;
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    saveResumePosition();
    saveWindowState();
    if (smtc_)
        smtc_->setStopped();
    stopRecoveryTimers();
    keepAwake_->setPlaying(false);
    if (videoWidget_)
        videoWidget_->shutdownRender();
    event->accept();
}
