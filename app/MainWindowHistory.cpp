// What the window remembers between runs: resume positions, recent files,
// play statistics and the window's geometry, pin state and volume; plus the
// window title and the taskbar progress.
#include "app/MainWindow.h"

#include "base/DisplayText.h"
#include "base/FileNames.h"
#include "base/Redaction.h"
#include "base/SettingKeys.h"
#include "base/WebAddress.h"
#include "engine/AudioOutputChoice.h"
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "engine/MpvWidget.h"
#include "kit/ClockText.h"
#include "online/SMTCManager.h"
#include "platform/KeepAwake.h"
#include "platform/SecretStore.h"
#include "platform/TaskbarProgress.h"
#include "player/ControlBar.h"
#include "player/TitleBar.h"
#include "sources/NetworkBrowserWidget.h"
#include "base/StoredNumber.h"

#include <QCloseEvent>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

namespace {

// The resume key of a path exactly as given.
QString resumeKeyAsGiven(const QString &path)
{
    const size_t hash = qHash(QStringView(path), 0);
    return QStringLiteral("resume/") + QString::number(quint64(hash), 16);
}

// An earlier run's resume position kept under the key of a path with
// secrets moves to the key of the same path without them.
void moveResumeEntry(QSettings &store, const QString &openedPath)
{
    const QString from = resumeKeyAsGiven(openedPath);
    const QString to = MainWindow::resumeKey(openedPath);
    if (from == to || !store.contains(from))
        return;
    if (!store.contains(to))
        store.setValue(to, store.value(from));
    store.remove(from);
}

} // namespace

QString MainWindow::resumeKey(const QString &path)
{
    // Keyed by the address as the player keeps it: the same file whatever
    // password or token it was opened with, and no secret behind the key.
    return resumeKeyAsGiven(withoutCredentials(path));
}

void MainWindow::cleanStoredAddresses(QSettings &store)
{
    namespace Stats = SettingKeys::PlayStats;
    const QStringList recent = SettingKeys::RecentFiles.read(store);
    QStringList cleanRecent;
    for (const QString &path : recent) {
        const QString clean = withoutCredentials(path);
        if (clean != path)
            moveResumeEntry(store, path);
        if (!cleanRecent.contains(clean))
            cleanRecent.append(clean);
    }
    if (cleanRecent != recent)
        SettingKeys::RecentFiles.write(store, cleanRecent);

    store.beginGroup(Stats::Group);
    const QStringList groups = store.childGroups();
    store.endGroup();
    int cleaned = 0;
    for (const QString &group : groups) {
        const QString old = QString(Stats::Group) + QLatin1Char('/') + group + QLatin1Char('/');
        const QString path = store.value(old + Stats::Path).toString();
        const QString clean = withoutCredentials(path);
        if (clean == path)
            continue;
        moveResumeEntry(store, path);
        // Counted with whatever the same file gathered without its secrets.
        const QString to = statsKey(clean) + QLatin1Char('/');
        const int count = StoredNumber::read(store, old + Stats::Count, 0) + StoredNumber::read(store, to + Stats::Count, 0);
        const QString oldLast = store.value(old + Stats::LastPlayed).toString();
        const QString newLast = store.value(to + Stats::LastPlayed).toString();
        store.remove(QString(Stats::Group) + QLatin1Char('/') + group);
        store.setValue(to + Stats::Count, count);
        store.setValue(to + Stats::LastPlayed, std::max(oldLast, newLast)); // ISO dates sort as text
        store.setValue(to + Stats::Path, clean);
        ++cleaned;
    }
    if (cleaned > 0 || cleanRecent != recent)
        qInfo() << "[MainWindow] 기록에 남아 있던 주소의 인증 정보를 지움:" << cleaned << "개 통계 항목";
}

bool MainWindow::isKeptInHistory(const QString &path)
{
    return path.size() <= DisplayText::kMaxShownChars && !WebAddress::isWebAddress(path);
}

QString MainWindow::statsKey(const QString &path)
{
    return QString(SettingKeys::PlayStats::Group) + QLatin1Char('/')
           + QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Md5).toHex());
}

void MainWindow::moveLeftoverSecrets()
{
    auto *secrets = new SecretStore(this);
    secrets->moveLeftovers(this, [](int moved) {
        if (moved > 0)
            qInfo() << "[MainWindow] 설정 파일에 남아 있던 비밀 정보를 비밀 정보 보관소로 옮김:" << moved;
    });
    NetworkBrowserWidget::moveFavoritePasswords(settings_, secrets);
}

void MainWindow::saveResumePosition()
{
    if (currentFile_.isEmpty() || currentFile_ != loadedFile_ || position_ < 5.0)
        return;
    if (!isKeptInHistory(currentFile_) || !SettingKeys::GeneralRememberPos.read(settings_))
        return;
    if (duration_ > 0 && position_ / duration_ > 0.95)
        settings_.remove(resumeKey(currentFile_));
    else
        settings_.setValue(resumeKey(currentFile_), position_);
}

QString MainWindow::resumeNotice(double seconds)
{
    return QStringLiteral("이어보기: %1부터 재생")
        .arg(formatClock(seconds, {ClockStyle::Truncate, ClockStyle::MinutesOnly, 1}));
}

void MainWindow::restoreResumePosition(const QString &path)
{
    if (!isKeptInHistory(path) || !SettingKeys::GeneralRememberPos.read(settings_))
        return;
    const double x = StoredNumber::read(settings_, resumeKey(path), 0.0);
    if (x <= 5.0)
        return;
    MpvCore *core = engine();
    core->seek(x, false);
    core->command({MpvCommand::ShowText, resumeNotice(x), QStringLiteral("3000")});
}

void MainWindow::removeResumeEntry(const QString &path)
{
    if (!path.isEmpty())
        settings_.remove(resumeKey(path));
}

void MainWindow::addRecentFile(const QString &openedPath)
{
    const QString path = withoutCredentials(openedPath);
    QStringList recent = SettingKeys::RecentFiles.read(settings_);
    recent.removeAll(path);
    recent.prepend(path);
    while (recent.size() > 10)
        recent.removeLast();
    SettingKeys::RecentFiles.write(settings_, recent);
}

void MainWindow::countPlay(const QString &openedPath)
{
    namespace Stats = SettingKeys::PlayStats;
    const QString path = withoutCredentials(openedPath);
    const QString group = statsKey(path) + QLatin1Char('/');
    const int count = StoredNumber::read(settings_, group + Stats::Count, 0);
    settings_.setValue(group + Stats::Count, count + 1);
    settings_.setValue(group + Stats::LastPlayed, QDateTime::currentDateTime().toString(Qt::ISODate));
    settings_.setValue(group + Stats::Path, path);
}

qint64 MainWindow::taskbarNow(bool restart)
{
    if (taskbarClockSource_)
        return taskbarClockSource_();
    if (restart || !taskbarClock_.isValid())
        taskbarClock_.start();
    return taskbarClock_.elapsed();
}

void MainWindow::updateTaskbarProgress(double position, double duration, bool paused, bool stopped)
{
    const qint64 now = taskbarNow(false);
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

void MainWindow::setCurrentFile(const QString &path)
{
    if (path == currentFile_ && !path.isEmpty())
        return;
    currentFile_ = path;
    currentName_ = path.isEmpty() ? QString() : FileNames::shownName(addressAsAsked(path));
}

void MainWindow::updateWindowTitle(const QString &name)
{
    // A page title may hold line breaks, and one made from an address its
    // user or token. The redaction cuts a name of megabytes first (minding
    // an address cut inside its user information); the window system gets
    // no more than a view shows.
    const QString shown = DisplayText::clean(redactAddressesInText(name));
    const QString title = shown.isEmpty() ? QStringLiteral("푸레담솔") : QStringLiteral("푸레담솔 — %1").arg(shown);
    setWindowTitle(title);
    titleBar_->setMediaTitle(title);
}

MainWindow::RestoredGeometry MainWindow::restoredGeometry(const QRect &available, const QSize &savedSize,
                                                         const QPoint &savedPos)
{
    const int w = available.width();
    const int h = available.height();
    const QSize minimum(std::min(w, 800), std::min(h, 540));
    const QSize fallback(std::max(std::min(w, 800), std::min({w, 1440, 72 * w / 100})),
                         std::max(std::min(h, 540), std::min({h, 900, 72 * h / 100})));
    const auto centred = [&available](const QSize &size) {
        return QPoint(available.center().x() - size.width() / 2, available.center().y() - size.height() / 2);
    };

    // The stored values come from a file anyone may have edited: they are
    // range-checked before any sum is formed with them, so a position near the
    // int limits cannot wrap around into a rectangle that looks on-screen.
    const auto inRange = [](int v) { return v >= -QWIDGETSIZE_MAX && v <= QWIDGETSIZE_MAX; };
    const bool plausible = inRange(savedPos.x()) && inRange(savedPos.y()) && inRange(savedSize.width())
                           && inRange(savedSize.height());

    // Only x is looked at: a negative x is what a monitor left of the primary
    // one leaves behind, and such a window is brought back to the centre.
    const bool usable = plausible && savedSize.isValid() && !savedSize.isEmpty() && savedSize.width() <= w
                        && savedSize.height() <= h && savedSize.width() >= minimum.width()
                        && savedSize.height() >= minimum.height()
                        && (savedPos.x() < 0 || QRect(savedPos, savedSize).intersects(available));
    if (usable)
        return {QRect(savedPos.x() < 0 ? centred(savedSize) : savedPos, savedSize), false};
    return {QRect(centred(fallback), fallback), true};
}

void MainWindow::restoreWindowState()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    const RestoredGeometry geometry
        = restoredGeometry(area, SettingKeys::WindowSize.read(settings_), SettingKeys::WindowPos.read(settings_));
    if (geometry.writeBack) {
        SettingKeys::WindowSize.write(settings_, geometry.rect.size());
        SettingKeys::WindowPos.write(settings_, geometry.rect.topLeft());
    }
    resize(geometry.rect.size());
    move(geometry.rect.topLeft());

    if (SettingKeys::WindowAlwaysOnTop.read(settings_)) {
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
        titleBar_->setPinned(true);
    }

    // The engine is not initialised yet and ignores this; the engine-ready
    // step applies the stored volume again.
    const int volume = SettingKeys::AudioVolume.read(settings_);
    engine()->setVolume(volume);
    controlBar_->setVolume(volume);

    const AudioOutputChoice output = AudioOutputChoice::read(settings_);
    if (!multiSession_ && output.exclusive) {
        engine()->setAudioExclusive(true);
        if (output.passthrough)
            engine()->setPassthroughCodecs(output.codecs);
    }
}

void MainWindow::saveWindowState()
{
    SettingKeys::WindowSize.write(settings_, size());
    SettingKeys::WindowPos.write(settings_, pos());
    // An engine that never started reports its neutral 100; the user's
    // stored volume must not be overwritten with that. The volume libmpv
    // announced last, not one asked of it: the window closes without waiting
    // for a core that is busy opening a file.
    if (engine() && engine()->isInitialized())
        SettingKeys::AudioVolume.write(settings_, engine()->announcedVolume());
    windowStateSaved_ = true;
}

void MainWindow::tellStoresNotRead()
{
    for (QSettings (*open)() : {&SettingsStores::player, &SettingsStores::account, &SettingsStores::defaults}) {
        const QSettings store = open();
        // QSettings neither reads nor writes such a file: it stays as it is.
        if (store.status() == QSettings::AccessError)
            tellNotRead(store.fileName(),
                        QStringLiteral("설정 파일을 읽을 수 없어(권한 없음) 기본 설정으로 시작합니다. 파일은 바꾸지 않고 "
                                       "그대로 두었으며, 이번에 바꾼 설정은 이 파일에 저장되지 않습니다."));
    }
}

void MainWindow::tellNotRead(const QString &file, const QString &what)
{
    if (toldNotRead_.contains(file))
        return;
    toldNotRead_ << file;
    qWarning().noquote() << "[MainWindow] 읽지 못한 파일을 그대로 둠:" << file;
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("파일을 읽지 못함"),
                                what + QStringLiteral("\n\n") + QDir::toNativeSeparators(file), QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("notReadNotice"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    saveResumePosition();
    saveWindowState();
    if (smtc_)
        smtc_->setStopped();
    stopRecoveryTimers();
    // Nothing plays any more: the inhibition goes, and the dock entry (which
    // outlives the window, unlike a taskbar button) loses its progress bar.
    keepAwake_->setPlaying(false);
    taskbar_->setState(TaskbarProgress::NoProgress);
    if (videoWidget_)
        videoWidget_->shutdownRender();
    event->accept();
}
