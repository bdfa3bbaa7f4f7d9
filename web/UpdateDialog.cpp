/*
 * Offers an update and installs it by downloading a fixed number of bundle parts one after another
 * into a local updates folder. startBundleDownload checks the address and the checksums and
 * prepares per-part lists that all share one index. downloadNextPart then opens the file and
 * request for partIndex_. onDownloadReadyRead streams the bytes to disk and into a running
 * SHA-256, and onDownloadFinished checks size and digest before moving partIndex_ on. After the
 * last part, part 0 is launched and the application quits. Every failure goes through fail, which
 * deletes all parts and re-enables the buttons, and busy_ marks whether a bundle download is in
 * progress.
 */
#include "web/UpdateDialog.h"

#include "base/MakerService.h"
#include "base/Redaction.h"
#include "engine/GuardedNetworkAccess.h"
#include "engine/NetworkErrorText.h"
#include "engine/ReplyLimits.h"
#include "online/UpdateChecker.h"
#include "platform/InstallerLauncher.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

constexpr qint64 kInstallerMinimumSize = 10485760; // 10 MiB: anything smaller is a broken download
// What the transfer may hold in memory, and so the most one arrival hands
// the GUI thread to write and hash: a quarter megabyte is about a millisecond.
constexpr qint64 kReadBufferBytes = 256 * 1024;
// The number of part files bundleParts produces for every valid installer address.
constexpr int kBundlePartCount = 2;

} // namespace

UpdateDialog::UpdateDialog(const QString &newVersion, const QString &releaseNotes,
                           const QString &installerUrl, QWidget *parent)
    : QDialog(parent)
    , installerUrl_(installerUrl)
    , network_(new GuardedNetworkAccess(this))
    , launcher_(&InstallerLauncher::system())
{
    // One finished handler serves every request on this manager; onDownloadFinished ignores
    // replies other than reply_.
    connect(network_, &QNetworkAccessManager::finished, this, &UpdateDialog::onDownloadFinished);

    setWindowTitle(QStringLiteral("푸레담솔 업데이트"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedWidth(480);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);

    // The version is HTML-escaped because this label renders rich text; the label below is set to
    // plain text instead.
    auto *headline = new QLabel(QStringLiteral("<b>새 버전 %1이 출시됐습니다</b>").arg(newVersion.toHtmlEscaped()), this);
    headline->setStyleSheet(QStringLiteral("font-size: 14px; color: #4fc3f7;"));
    layout->addWidget(headline);
    auto *versions = new QLabel(
        QStringLiteral("현재 버전: %1  →  새 버전: %2").arg(UpdateChecker::currentVersion(), newVersion), this);
    versions->setTextFormat(Qt::PlainText);
    versions->setStyleSheet(QStringLiteral("color: #aaa; font-size: 11px;"));
    layout->addWidget(versions);
    if (!releaseNotes.isEmpty()) {
        auto *notesTitle = new QLabel(QStringLiteral("업데이트 내용:"), this);
        notesTitle->setStyleSheet(QStringLiteral("font-weight: bold; margin-top: 8px;"));
        layout->addWidget(notesTitle);
        auto *notes = new QPlainTextEdit(releaseNotes, this);
        notes->setObjectName(QStringLiteral("updateNotes"));
        notes->setReadOnly(true);
        notes->setMaximumHeight(120);
        notes->setStyleSheet(QStringLiteral(
            "background: #1e1e1e; color: #ccc; border: 1px solid #444; border-radius: 4px;"));
        layout->addWidget(notes);
    }

    statusLabel_ = new QLabel(QStringLiteral("업데이트를 다운로드하고 설치합니다."), this);
    statusLabel_->setObjectName(QStringLiteral("updateStatus"));
    statusLabel_->setTextFormat(Qt::PlainText);
    statusLabel_->setWordWrap(true);
    statusLabel_->setStyleSheet(QStringLiteral("color: #aaa; font-size: 11px;"));
    layout->addWidget(statusLabel_);

    progressBar_ = new QProgressBar(this);
    progressBar_->setRange(0, 100);
    progressBar_->setValue(0);
    progressBar_->setStyleSheet(QStringLiteral(
        "QProgressBar { border: 1px solid #444; border-radius: 4px; background: #1e1e1e; height: 16px; "
        "text-align: center; }QProgressBar::chunk { background: #4fc3f7; border-radius: 3px; }"));
    progressBar_->hide();
    layout->addWidget(progressBar_);

    auto *row = new QHBoxLayout;
    row->addStretch();
    laterButton_ = new QPushButton(QStringLiteral("나중에"), this);
    laterButton_->setStyleSheet(QStringLiteral(
        "QPushButton { background: #333; color: #aaa; border: 1px solid #555; border-radius: 4px; "
        "padding: 6px 16px; }QPushButton:hover { background: #444; }"));
    connect(laterButton_, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(laterButton_);
    updateButton_ = new QPushButton(QStringLiteral("지금 업데이트"), this);
    updateButton_->setStyleSheet(QStringLiteral(
        "QPushButton { background: #4fc3f7; color: #000; border: none; border-radius: 4px; padding: 6px 20px; "
        "font-weight: bold; }QPushButton:hover { background: #81d4fa; }"
        "QPushButton:disabled { background: #555; color: #888; }"));
    connect(updateButton_, &QPushButton::clicked, this, &UpdateDialog::onUpdateClicked);
    row->addWidget(updateButton_);
    layout->addLayout(row);
}

// Disconnecting from the manager first matters because abort() emits finished, which would
// otherwise run onDownloadFinished on a dialog that is being destroyed. busy_ is false after a
// successful launch, so the parts the installer needs are kept then.
UpdateDialog::~UpdateDialog()
{
    // Closed in the middle of a download: the transfer ends and no half
    // written part stays behind.
    network_->disconnect(this);
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
    }
    if (busy_)
        abortDownload();
}

void UpdateDialog::setLauncher(InstallerLauncher *launcher)
{
    // Passing null restores the system launcher, so launcher_ is never null.
    launcher_ = launcher ? launcher : &InstallerLauncher::system();
}

// Keeps the scheme, host and query of the installer address and replaces only the ".exe" ending of
// the path. For example, a path of /dl/Setup.exe gives /dl/Setup-0.bin and /dl/Setup-1.bin, saved
// as Setup-0.bin and Setup-1.bin. Part 0 must be at least 10 MiB and part 1 at least one byte.
QList<UpdateDialog::BundlePart> UpdateDialog::bundleParts(const QUrl &installerUrl)
{
    const QString fileName = installerUrl.fileName(QUrl::FullyDecoded);
    if (fileName.isEmpty() || !fileName.endsWith(QLatin1String(".exe"), Qt::CaseInsensitive))
        return {};
    const QString base = fileName.chopped(4);
    // The last path segment is the file name checked above, so chopping four characters removes
    // exactly its ".exe" ending.
    const QString path = installerUrl.path(QUrl::FullyDecoded).chopped(4);
    QList<BundlePart> parts;
    for (int n = 0; n < kBundlePartCount; ++n) {
        BundlePart part;
        part.url = installerUrl;
        part.url.setPath(path + QStringLiteral("-%1.bin").arg(n), QUrl::DecodedMode);
        part.fileName = QStringLiteral("%1-%2.bin").arg(base).arg(n);
        part.minimumSize = n == 0 ? kInstallerMinimumSize : 1;
        parts.append(part);
    }
    return parts;
}

// Falls back from app-local data to the standard temp location and then to QDir::tempPath, so a
// folder is always returned even when the first locations are empty.
QString UpdateDialog::updatesFolder()
{
    QString root = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    if (root.isEmpty())
        root = QStandardPaths::writableLocation(QStandardPaths::TempLocation);
    if (root.isEmpty())
        root = QDir::tempPath();
    return QDir(root).absoluteFilePath(QStringLiteral("updates"));
}

void UpdateDialog::onUpdateClicked()
{
    // Ignores clicks while a bundle download is running.
    if (busy_)
        return;
    busy_ = true;
    laterButton_->setEnabled(false);
    updateButton_->setEnabled(false);
    progressBar_->show();
    statusLabel_->setText(QStringLiteral("다운로드 중..."));
    startBundleDownload();
}

void UpdateDialog::backToIdle()
{
    busy_ = false;
    laterButton_->setEnabled(true);
    updateButton_->setEnabled(true);
    progressBar_->hide();
}

// Deletes every part, including ones already verified, so a retry always starts the whole bundle
// from part 0.
void UpdateDialog::fail(const QString &status)
{
    abortDownload();
    backToIdle();
    statusLabel_->setText(status);
}

void UpdateDialog::startBundleDownload()
{
    const QString folder = updatesFolder();
    if (!QDir().mkpath(folder)) {
        backToIdle();
        statusLabel_->setText(QStringLiteral("⚠ 업데이트 폴더를 만들 수 없습니다. 업데이트를 다시 시도해 주세요."));
        qWarning() << "[UpdateDialog] 업데이트 폴더 생성 실패:" << folder;
        return;
    }

    const QUrl installer(installerUrl_);
    const QList<BundlePart> parts = bundleParts(installer);
    // An address is rejected when it does not end in ".exe" or when
    // MakerService::isSecureTransport refuses it.
    if (parts.isEmpty() || !MakerService::isSecureTransport(installer)) {
        backToIdle();
        statusLabel_->setText(QStringLiteral("⚠ 업데이트 주소가 올바르지 않습니다. 나중에 다시 시도해 주세요."));
        qWarning() << "[UpdateDialog] 잘못된 설치 파일 URL:" << redactAddress(installerUrl_);
        return;
    }
    // Nothing downloaded can run unless the manifest named what it must be.
    bool verifiable = partChecksums_.size() >= parts.size();
    for (int i = 0; verifiable && i < parts.size(); ++i)
        verifiable = !partChecksums_.at(i).isEmpty();
    if (!verifiable) {
        backToIdle();
        statusLabel_->setText(QStringLiteral("⚠ 업데이트 파일을 확인할 정보가 없습니다. 나중에 다시 시도해 주세요."));
        qWarning() << "[UpdateDialog] 업데이트 번들 체크섬 없음";
        return;
    }

    // The three lists are rebuilt in step, so one partIndex_ addresses the same part in each of
    // them.
    partUrls_.clear();
    partPaths_.clear();
    partMinimumSizes_.clear();
    for (const BundlePart &part : parts) {
        partUrls_.append(part.url);
        partPaths_.append(QDir(folder).absoluteFilePath(part.fileName));
        partMinimumSizes_.append(part.minimumSize);
    }
    // Part 0 is the file that is launched once every part has passed its checks.
    launchPath_ = partPaths_.first();

    partIndex_ = 0;
    for (const QString &path : std::as_const(partPaths_))
        QFile::remove(path); // leftovers of an earlier attempt
    downloadNextPart();
}

void UpdateDialog::downloadNextPart()
{
    // Guards the shared index before it is used to read partPaths_ and partUrls_.
    if (partIndex_ < 0 || partIndex_ >= partPaths_.size()) {
        backToIdle();
        statusLabel_->setText(QStringLiteral("⚠ 업데이트 번들 순서가 올바르지 않습니다. 다시 시도해 주세요."));
        qWarning() << "[UpdateDialog] 잘못된 번들 인덱스:" << partIndex_;
        return;
    }

    // Truncates any existing file and creates it readable and writable by the owner only.
    partFile_ = new QFile(partPaths_.at(partIndex_), this);
    if (!partFile_->open(QIODevice::WriteOnly | QIODevice::Truncate,
                         QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        const QString error = partFile_->errorString();
        fail(QStringLiteral("⚠ 업데이트 파일 생성 실패: %1").arg(error));
        return;
    }
    // The hash and the write error belong to a single part, so both are cleared before each new
    // part starts.
    partHash_.reset();
    writeError_.clear();
    statusLabel_->setText(
        QStringLiteral("업데이트 파일 다운로드 중... (%1/%2)").arg(partIndex_ + 1).arg(partPaths_.size()));

    QNetworkRequest request(partUrls_.at(partIndex_));
    // A timeout of 0 turns off the transfer timeout, so a slow but steady download of a large part
    // is not cut off.
    request.setTransferTimeout(0);
    request.setRawHeader("Connection", "keep-alive");
    GuardedNetworkAccess::setBodyLimit(request, ReplyLimits::UpdatePart);
    reply_ = network_->get(request);
    // The body goes to disk as it arrives; the transfer waits rather than
    // piling up in memory when the disk is slower than the network.
    reply_->setReadBufferSize(kReadBufferBytes);
    connect(reply_, &QNetworkReply::readyRead, this, &UpdateDialog::onDownloadReadyRead);
    connect(reply_, &QNetworkReply::downloadProgress, this, &UpdateDialog::onDownloadProgress);
}

// Once a write has failed, all later chunks are dropped and false is returned; an empty chunk just
// reports the current state. Only bytes that were fully written go into the hash, so the digest
// covers exactly what is on disk.
bool UpdateDialog::writeToPart(const QByteArray &data)
{
    if (data.isEmpty() || !writeError_.isEmpty())
        return writeError_.isEmpty();
    if (partFile_->write(data) != data.size()) {
        writeError_ = partFile_->errorString();
        return false;
    }
    partHash_.addData(data);
    return true;
}

void UpdateDialog::onDownloadReadyRead()
{
    if (partFile_ && reply_ && reply_->isOpen()) // a reply stopped at its limit is closed
        writeToPart(reply_->readAll());
}

// An unknown total (0 or less) leaves the bar as it is. Example: 5242880 of 20971520 bytes gives
// 25% and "5 MB / 20 MB"; the megabyte figures are rounded down.
void UpdateDialog::onDownloadProgress(qlonglong received, qlonglong total)
{
    if (total <= 0)
        return;
    progressBar_->setValue(int(received * 100 / total));
    statusLabel_->setText(
        QStringLiteral("다운로드 중... %1 MB / %2 MB").arg(received / 1048576).arg(total / 1048576));
}

void UpdateDialog::onDownloadFinished(QNetworkReply *reply)
{
    // The error and its text are read before deleteLater, and they are read for every reply, even
    // ones that are ignored next.
    const QNetworkReply::NetworkError error = reply->error();
    const QString errorText = networkErrorText(reply);
    reply->deleteLater();
    if (reply != reply_)
        return; // not the transfer this dialog is waiting for
    reply_ = nullptr;

    // Drains any bytes that readyRead has not delivered yet, then closes the file so its size on
    // disk is final before it is checked.
    if (partFile_ && partFile_->isOpen()) {
        if (reply->isOpen())
            writeToPart(reply->readAll());
        partFile_->close();
        partFile_->deleteLater();
        partFile_ = nullptr;
    }

    // The checks run in order (network error, write error, minimum size, digest), and the first
    // one that fails ends the whole bundle through fail.
    if (error != QNetworkReply::NoError) {
        fail(QStringLiteral("⚠ 업데이트 파일 다운로드 실패: %1\n'지금 업데이트' 버튼을 다시 눌러 재시도하세요.")
                 .arg(errorText));
        progressBar_->setValue(0);
        qWarning() << "[UpdateDialog] 업데이트 번들 다운로드 실패:" << errorText;
        return;
    }
    if (!writeError_.isEmpty()) {
        fail(QStringLiteral("⚠ 업데이트 파일 생성 실패: %1").arg(writeError_));
        qWarning() << "[UpdateDialog] 업데이트 파일 쓰기 실패:" << writeError_;
        return;
    }

    const QFileInfo written(partPaths_.at(partIndex_));
    const qint64 size = written.exists() ? written.size() : -1;
    if (size < partMinimumSizes_.at(partIndex_)) {
        fail(QStringLiteral("⚠ 다운로드된 설치 파일이 손상됐습니다. 다시 시도해 주세요."));
        qWarning() << "[UpdateDialog] 업데이트 번들 파일 크기 이상:" << size << "index:" << partIndex_;
        return;
    }
    // toHex yields lowercase hexadecimal, so a manifest digest matches only when it is written in
    // lowercase.
    const QString digest = QString::fromLatin1(partHash_.result().toHex());
    if (digest != partChecksums_.at(partIndex_)) {
        fail(QStringLiteral("⚠ 다운로드된 설치 파일이 손상됐습니다. 다시 시도해 주세요."));
        qWarning() << "[UpdateDialog] 업데이트 번들 체크섬 불일치 index:" << partIndex_;
        return;
    }

    // Each part is downloaded only after the one before it has passed every check.
    ++partIndex_;
    if (partIndex_ < partPaths_.size()) {
        downloadNextPart();
        return;
    }

    statusLabel_->setText(QStringLiteral("설치 중..."));
    progressBar_->setValue(100);
    const QString workingDir = QFileInfo(launchPath_).absolutePath();
    qint64 pid = 0;
    if (launcher_->launch(launchPath_, workingDir, &pid)) {
        qDebug() << "[UpdateDialog] 설치 번들 시작:" << launchPath_ << "PID:" << pid << "파일 수:"
                 << partPaths_.size();
        // Cleared before accept so that the destructor's abortDownload does not delete the parts
        // the installer is about to read.
        busy_ = false;
        accept();
        QCoreApplication::quit();
        return;
    }
    // On a failed launch the verified parts stay on disk until the next attempt, which
    // startBundleDownload clears before downloading again.
    backToIdle();
    statusLabel_->setText(
        QStringLiteral("⚠ 설치 프로그램을 시작하지 못했습니다. '지금 업데이트'를 다시 눌러 재시도하세요."));
    qWarning() << "[UpdateDialog] 설치 프로그램 시작 실패:" << launchPath_ << "작업 폴더:" << workingDir;
}

// Does not touch reply_; it closes the open part file and deletes every part file in the current
// list.
void UpdateDialog::abortDownload()
{
    if (partFile_) {
        partFile_->close();
        partFile_->deleteLater();
        partFile_ = nullptr;
    }
    for (const QString &path : std::as_const(partPaths_))
        QFile::remove(path);
}
