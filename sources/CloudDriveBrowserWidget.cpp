/*
 * Builds and runs the cloud-drive page: a header holding the title, a status line, a busy bar and
 * a cancel button, over one tab per drive with its sign-in state, buttons and file list. Clicks go
 * to the CloudDriveManager, and its signals drive every change of look: authenticated marks a page
 * signed in and starts a listing, filesListed fills the named drive's list, sessionExpired empties
 * it, and downloadUrlReady is passed on as fileRequested. Each listed item keeps the file's id and
 * download address in its data roles, and playItem reads them back to rebuild the file. Status
 * text is stored per drive in statusOf_, and only the shown tab's text reaches the label.
 */
#include "sources/CloudDriveBrowserWidget.h"

#include "base/DisplayText.h"
#include "kit/SymbolItemDelegate.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Applied to the whole page in setupUi; widgets that get their own sheet later (header, sign-in,
// play, cancel, group box) use those rules instead of these for the properties they set.
const char *const kCloudPageStyle =
    "QWidget { background: #111; color: #ccc; }"
    "QTabWidget::pane { border: 1px solid #2a2a2a; background: #111; }"
    "QTabBar::tab { background: #0d0d0d; color: #666; padding: 6px 16px;  border: 1px solid #1a1a1a; "
    "border-bottom: none; font-size: 11px; }"
    "QTabBar::tab:selected { background: #111; color: #00D4B4; border-color: #00D4B4; }"
    "QTabBar::tab:hover { color: #ccc; }"
    "QPushButton { background: #1e1e1e; color: #ccc; border: 1px solid #2a2a2a;  border-radius: 3px; "
    "padding: 5px 12px; font-size: 11px; }"
    "QPushButton:hover { background: #2a2a2a; border-color: #00D4B4; }"
    // A button that cannot be used now (새로고침 while signed out) must look so.
    "QPushButton:disabled { background: #141414; color: #4a4a4a; border-color: #1e1e1e; }"
    "QListWidget { background: #0d0d0d; border: 1px solid #1e1e1e; border-radius: 4px; }"
    "QListWidget::item { padding: 6px 8px; border-bottom: 1px solid #1a1a1a; }"
    "QListWidget::item:selected { background: #1a3a2a; color: #00D4B4; }"
    "QLabel { color: #aaa; font-size: 11px; }"
    "QProgressBar { background: #1a1a1a; border: none; border-radius: 1px; height: 3px; }"
    "QProgressBar::chunk { background: #00D4B4; }";

const char *const kSignedOutStyle = "color: #888; font-size: 11px;";
const char *const kSignedInStyle = "color: #00D4B4; font-size: 11px;";
const QString kSignedOutText = QStringLiteral("연결되지 않음");
const QString kSignedInText = QStringLiteral("✅ 연결됨");
const QString kSignInButton = QStringLiteral("🔗  로그인");
const QString kSignOutButton = QStringLiteral("🔓  로그아웃");
const QString kVideoIcon = QStringLiteral("🎬");
const QString kAudioIcon = QStringLiteral("🎵");
// The separator between an item's icon and its name; playItem cuts the text at its first
// occurrence, so it must not appear inside either icon.
const QString kIconGap = QStringLiteral("  ");

// Any provider other than OneDrive is named Google Drive; used to build status messages.
QString nameOf(CloudDriveManager::Provider p)
{
    return p == CloudDriveManager::OneDrive ? QStringLiteral("OneDrive") : QStringLiteral("Google Drive");
}

// Prefix for each page's object names, e.g. "oneDriveRefresh" or "googleDriveFiles", so the two
// pages' widgets never share a name.
QString objectPrefix(CloudDriveManager::Provider p)
{
    return p == CloudDriveManager::OneDrive ? QStringLiteral("oneDrive") : QStringLiteral("googleDrive");
}

} // namespace

// setupUi runs even without a manager, so the page always exists; with a null manager nothing is
// connected and both tabs stay signed out.
CloudDriveBrowserWidget::CloudDriveBrowserWidget(CloudDriveManager *manager, QWidget *parent)
    : QWidget(parent)
    , manager_(manager)
{
    setupUi();
    if (!manager)
        return;
    connect(manager, &CloudDriveManager::filesListed, this, &CloudDriveBrowserWidget::onFilesListed);
    connect(manager, &CloudDriveManager::authenticated, this, &CloudDriveBrowserWidget::onAuthenticated);
    connect(manager, &CloudDriveManager::downloadUrlReady, this, &CloudDriveBrowserWidget::onDownloadUrlReady);
    connect(manager, &CloudDriveManager::error, this, &CloudDriveBrowserWidget::onError);
    connect(manager, &CloudDriveManager::sessionExpired, this, &CloudDriveBrowserWidget::onSessionExpired);
    // Tokens kept from an earlier run come from the secret store a moment
    // after the manager is made: the pages take the signed-in look then.
    auto showStored = [this] {
        for (auto p : {CloudDriveManager::OneDrive, CloudDriveManager::GoogleDrive}) {
            if (manager_ && manager_->isAuthenticated(p))
                showSignedIn(p, true);
        }
    };
    connect(manager, &CloudDriveManager::tokensReady, this, showStored);
    // Also runs right away, for tokens already loaded before this widget connected; it only ever
    // switches a page to signed in, never out.
    showStored();
}

// Binary units under decimal labels. E.g. 1572864 bytes is 1.5 MiB, which llround makes " (2 MB)";
// exactly 1073741824 stays " (1024 MB)"; 1610612736 gives " (1.5 GB)".
QString CloudDriveBrowserWidget::sizeText(qint64 bytes)
{
    constexpr qint64 mib = 1048576;
    constexpr qint64 gib = 1073741824;
    if (bytes <= 0)
        return {};
    if (bytes <= gib)
        return QStringLiteral(" (%1 MB)").arg(std::llround(double(bytes) / mib));
    return QStringLiteral(" (%1 GB)").arg(double(bytes) / gib, 0, 'f', 1);
}

// The MIME type is checked first. Otherwise the text after the last dot is compared in lower case,
// so "Clip.MKV" counts as video; a name with no dot and no video MIME type gets the audio icon.
QString CloudDriveBrowserWidget::iconFor(const CloudFile &file)
{
    static const QStringList videoSuffixes{QStringLiteral("mp4"), QStringLiteral("mkv"), QStringLiteral("avi"),
                                           QStringLiteral("mov"), QStringLiteral("wmv"), QStringLiteral("m4v"),
                                           QStringLiteral("webm")};
    if (file.mimeType.startsWith(QLatin1String("video")))
        return kVideoIcon;
    const qsizetype dot = file.name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0 && videoSuffixes.contains(file.name.mid(dot + 1).toLower()))
        return kVideoIcon;
    return kAudioIcon;
}

QListWidget *CloudDriveBrowserWidget::fileList(CloudDriveManager::Provider p) const
{
    return p == CloudDriveManager::OneDrive ? oneDrive_.list : google_.list;
}

QString CloudDriveBrowserWidget::statusText() const
{
    return status_->text();
}

// Returns a reference to the member, so buildProviderPage fills oneDrive_ or google_ in place.
CloudDriveBrowserWidget::ProviderPage &CloudDriveBrowserWidget::pageOf(CloudDriveManager::Provider p)
{
    return p == CloudDriveManager::OneDrive ? oneDrive_ : google_;
}

// The tabs are built before status_ exists, and statusOf_ is seeded before the tab-change handler,
// which reads both, is connected.
void CloudDriveBrowserWidget::setupUi()
{
    setStyleSheet(QString::fromUtf8(kCloudPageStyle));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    header->setFixedHeight(40);
    header->setStyleSheet(QStringLiteral("background: #0d0d0d; border-bottom: 1px solid #1e1e1e;"));
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 0, 12, 0);
    auto *title = new QLabel(QStringLiteral("☁  클라우드 드라이브"), header);
    title->setStyleSheet(QStringLiteral("color: #00D4B4; font-size: 13px; font-weight: bold;"));
    headerLayout->addWidget(title);
    headerLayout->addSpacing(16);

    tabs_ = new QTabWidget(this);
    tabs_->setDocumentMode(true);
    tabs_->addTab(buildProviderPage(CloudDriveManager::OneDrive), QStringLiteral("📁 OneDrive"));
    tabs_->addTab(buildProviderPage(CloudDriveManager::GoogleDrive), QStringLiteral("📁 Google Drive"));

    // What the drive does now (a listing, a sign-in, a failure) sits in the
    // header beside the title, in view whatever the tool panel's height.
    busy_ = new QProgressBar(header);
    busy_->setObjectName(QStringLiteral("cloudBusyBar"));
    // A 0..0 range makes the bar a moving busy indicator with no value.
    busy_->setRange(0, 0);
    busy_->setFixedHeight(3);
    busy_->setTextVisible(false);
    busy_->hide();
    busy_->setFixedWidth(80);
    const QString intro = QStringLiteral("클라우드 드라이브에 연결하여 미디어 파일을 스트리밍하세요");
    // Both drives start with the same intro, so switching tabs before anything has happened still
    // shows it.
    for (QString &status : statusOf_)
        status = intro;
    status_ = new QLabel(intro, header);
    status_->setObjectName(QStringLiteral("cloudStatus"));
    // Server messages end up here: shown as text, never as markup.
    status_->setTextFormat(Qt::PlainText);
    status_->setStyleSheet(QStringLiteral("color: #555; font-size: 10px;"));
    headerLayout->addWidget(status_, 1);
    headerLayout->addWidget(busy_);
    // While a listing is on its way, the user can give it up.
    cancel_ = new QPushButton(QStringLiteral("취소"), header);
    cancel_->setObjectName(QStringLiteral("cloudCancelListing"));
    cancel_->setStyleSheet(QStringLiteral(
        "QPushButton { background: transparent; color: #aaa; border: 1px solid #2a2a2a; border-radius: 3px; "
        "padding: 0px 8px; font-size: 10px; }QPushButton:hover { color: #00D4B4; border-color: #00D4B4; }"));
    cancel_->hide();
    headerLayout->addWidget(cancel_);
    layout->addWidget(header);
    layout->addWidget(tabs_, 1);
    // A tab switch shows the new drive's stored text, not whatever the other drive last said.
    connect(tabs_, &QTabWidget::currentChanged, this,
            [this] { status_->setText(statusOf_[shownProvider()]); });
    // Cancels through the manager and writes the message to the shown tab, whichever drive's
    // listing was running.
    connect(cancel_, &QPushButton::clicked, this, [this] {
        if (manager_)
            manager_->cancelListings();
        showListing(false);
        setStatus(QStringLiteral("파일 목록 불러오기를 취소했습니다"));
    });
}

// One bar and one cancel button are shared by both drives.
void CloudDriveBrowserWidget::showListing(bool busy)
{
    busy_->setVisible(busy);
    cancel_->setVisible(busy);
}

// The play button is not kept in ProviderPage: only its own click handler uses it.
QWidget *CloudDriveBrowserWidget::buildProviderPage(CloudDriveManager::Provider p)
{
    ProviderPage &page = pageOf(p);
    const QString prefix = objectPrefix(p);
    auto *widget = new QWidget(this);
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    auto *group = new QGroupBox(p == CloudDriveManager::OneDrive ? QStringLiteral("Microsoft OneDrive")
                                                                 : QStringLiteral("Google Drive"),
                                widget);
    group->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid #2a2a2a; border-radius: 4px; margin-top: 10px;  color: #888; "
        "font-size: 11px; padding-top: 6px; }QGroupBox::title { subcontrol-origin: margin; left: 8px; "
        "padding: 0 4px; }"));
    auto *row = new QHBoxLayout(group);
    page.connection = new QLabel(kSignedOutText, group);
    page.connection->setObjectName(prefix + QStringLiteral("Connection"));
    page.connection->setStyleSheet(QString::fromLatin1(kSignedOutStyle));
    row->addWidget(page.connection, 1);
    page.signIn = new QPushButton(kSignInButton, group);
    page.signIn->setObjectName(prefix + QStringLiteral("SignIn"));
    page.signIn->setStyleSheet(QStringLiteral(
        "QPushButton { background: #1a3a2a; color: #00D4B4; border: 1px solid #00D4B4;  border-radius: 4px; "
        "padding: 5px 14px; }QPushButton:hover { background: #1e4a3a; }"));
    row->addWidget(page.signIn);
    page.refresh = new QPushButton(QStringLiteral("↺  새로고침"), group);
    page.refresh->setObjectName(prefix + QStringLiteral("Refresh"));
    // Disabled until showSignedIn(p, true) turns it on.
    page.refresh->setEnabled(false);
    row->addWidget(page.refresh);
    // Beside the sign-in, above the list: in view whatever the list's length.
    auto *play = new QPushButton(QStringLiteral("▶  선택 파일 재생"), group);
    play->setObjectName(prefix + QStringLiteral("Play"));
    play->setStyleSheet(QStringLiteral(
        "QPushButton { background: #1a3a2a; color: #00D4B4; border: none;  border-radius: 4px; padding: 5px 14px; "
        "font-size: 12px; }QPushButton:hover { background: #1e4a3a; }"));
    row->addWidget(play);
    layout->addWidget(group);

    page.list = new QListWidget(widget);
    page.list->setObjectName(prefix + QStringLiteral("Files"));
    page.list->setIconSize(QSize(24, 24));
    SymbolItemDelegate::install(page.list);
    layout->addWidget(page.list, 1);

    if (p == CloudDriveManager::OneDrive) {
        connect(page.signIn, &QPushButton::clicked, this, &CloudDriveBrowserWidget::onOneDriveAuth);
        connect(page.refresh, &QPushButton::clicked, this, &CloudDriveBrowserWidget::onOneDriveRefresh);
    } else {
        connect(page.signIn, &QPushButton::clicked, this, &CloudDriveBrowserWidget::onGoogleAuth);
        connect(page.refresh, &QPushButton::clicked, this, &CloudDriveBrowserWidget::onGoogleRefresh);
    }
    QListWidget *list = page.list;
    // p is captured so an item always plays from the drive whose list holds it, whichever tab is
    // shown.
    connect(list, &QListWidget::itemDoubleClicked, this, [this, p](QListWidgetItem *item) { playItem(p, item); });
    // The play button takes the double click's path for the current item;
    // with none chosen it says what to do.
    connect(play, &QPushButton::clicked, list, [this, list] {
        // Emitting the list's own signal reaches the lambda above, so the button and a double
        // click share playItem.
        if (QListWidgetItem *item = list->currentItem())
            Q_EMIT list->itemDoubleClicked(item);
        else
            setStatus(list->count() == 0 ? QStringLiteral("먼저 로그인해 파일 목록을 불러온 뒤 재생할 파일을 고르세요")
                                         : QStringLiteral("재생할 파일을 목록에서 고르세요"));
    });
    return widget;
}

// The same signIn button signs in or out; onAuthButton chooses by the manager's token state, not
// by the button's text.
void CloudDriveBrowserWidget::showSignedIn(CloudDriveManager::Provider p, bool signedIn)
{
    ProviderPage &page = pageOf(p);
    page.connection->setText(signedIn ? kSignedInText : kSignedOutText);
    page.connection->setStyleSheet(QString::fromLatin1(signedIn ? kSignedInStyle : kSignedOutStyle));
    page.signIn->setText(signedIn ? kSignOutButton : kSignInButton);
    page.refresh->setEnabled(signedIn);
}

CloudDriveManager::Provider CloudDriveBrowserWidget::shownProvider() const
{
    // Index 1 is Google Drive by the order of addTab in setupUi; any other index, including -1,
    // counts as OneDrive.
    return tabs_->currentIndex() == 1 ? CloudDriveManager::GoogleDrive : CloudDriveManager::OneDrive;
}

void CloudDriveBrowserWidget::setStatus(const QString &text)
{
    setStatus(shownProvider(), text);
}

// The text is always stored; it reaches the label only when p's tab is shown, and otherwise
// appears when the user switches to it.
void CloudDriveBrowserWidget::setStatus(CloudDriveManager::Provider p, const QString &text)
{
    statusOf_[p] = text;
    if (p == shownProvider())
        status_->setText(text);
}

void CloudDriveBrowserWidget::onOneDriveAuth()
{
    onAuthButton(CloudDriveManager::OneDrive);
}

void CloudDriveBrowserWidget::onGoogleAuth()
{
    onAuthButton(CloudDriveManager::GoogleDrive);
}

// When signed out, this only starts the browser sign-in; the page stays signed out until the
// authenticated signal arrives. When signed in, it signs out at once, resets the page and empties
// its list, and the status line keeps its old text.
void CloudDriveBrowserWidget::onAuthButton(CloudDriveManager::Provider p)
{
    if (!manager_)
        return;
    if (!manager_->isAuthenticated(p)) {
        setStatus(p, p == CloudDriveManager::OneDrive ? QStringLiteral("브라우저에서 Microsoft 계정으로 로그인하세요...")
                                                      : QStringLiteral("브라우저에서 Google 계정으로 로그인하세요..."));
        manager_->startAuth(p);
        return;
    }
    manager_->logout(p);
    showSignedIn(p, false);
    pageOf(p).list->clear();
}

void CloudDriveBrowserWidget::onOneDriveRefresh()
{
    refreshList(CloudDriveManager::OneDrive);
}

void CloudDriveBrowserWidget::onGoogleRefresh()
{
    refreshList(CloudDriveManager::GoogleDrive);
}

// An empty folder id lists the drive's root; the busy bar stays up until onFilesListed or onError
// hides it.
void CloudDriveBrowserWidget::refreshList(CloudDriveManager::Provider p)
{
    if (!manager_)
        return;
    showListing(true);
    setStatus(p, nameOf(p) + QStringLiteral(" 파일 목록 불러오는 중..."));
    manager_->listFiles(p, QString());
}

void CloudDriveBrowserWidget::onFilesListed(const QList<CloudFile> &files, CloudDriveManager::Provider provider,
                                            int total, bool more)
{
    showListing(false);
    // The answer names its drive: a listing that arrives after the user has
    // switched tabs still fills its own list.
    QListWidget *list = fileList(provider);
    // Repaints are held off while the list fills, then allowed once at the end.
    list->setUpdatesEnabled(false);
    list->clear();
    for (const CloudFile &file : files) {
        // Icon, gap, cleaned name and size text; playItem undoes only the icon and gap.
        auto *item = new QListWidgetItem(iconFor(file) + kIconGap + DisplayText::clean(file.name) + sizeText(file.size));
        // The id and download address ride on the item, since the shown text is not enough to open
        // the file.
        item->setData(Qt::UserRole, file.id);
        item->setData(Qt::UserRole + 1, file.downloadUrl);
        list->addItem(item);
    }
    list->setUpdatesEnabled(true);
    // "more" wins over the count check. E.g. total 1200 with 1000 files and more false shows 1200
    // named and the first 1000 shown; equal counts show just the number.
    if (more)
        setStatus(provider, QStringLiteral("파일 %1개 — 폴더가 너무 커서 앞부분만 불러왔습니다").arg(files.size()));
    else if (total > files.size())
        setStatus(provider, QStringLiteral("파일 %1개 — 너무 많아 처음 %2개만 표시합니다").arg(total).arg(files.size()));
    else
        setStatus(provider, QStringLiteral("파일 %1개").arg(files.size()));
}

// A fresh sign-in lists the root right away, with the busy bar up.
void CloudDriveBrowserWidget::onAuthenticated(CloudDriveManager::Provider provider)
{
    showSignedIn(provider, true);
    setStatus(provider, nameOf(provider) + QStringLiteral(" 연결 완료"));
    showListing(true);
    if (manager_)
        manager_->listFiles(provider, QString());
}

// Rebuilds a CloudFile from the item alone: mimeType and size are left unset, and the name keeps
// its size text, e.g. "movie.mp4 (2 MB)".
void CloudDriveBrowserWidget::playItem(CloudDriveManager::Provider p, QListWidgetItem *item)
{
    if (!manager_ || !item)
        return;
    CloudFile file;
    file.id = item->data(Qt::UserRole).toString();
    file.downloadUrl = item->data(Qt::UserRole + 1).toString();
    // The text after the icon and its gap; the size text stays with it.
    const QString text = item->text();
    const qsizetype gap = text.indexOf(kIconGap);
    // With no gap found, the whole text is used as the name.
    file.name = gap >= 0 ? text.mid(gap + kIconGap.size()) : text;
    manager_->downloadUrl(p, file);
}

void CloudDriveBrowserWidget::onDownloadUrlReady(const QString &url, const QString &name, const HttpHeaders &headers)
{
    Q_EMIT fileRequested(url, name, headers);
    // Written to the shown tab, which need not be the drive that produced the address.
    setStatus(QStringLiteral("재생 중: ") + name);
}

// The drive signed the account out (its renewal was refused): the page shows
// it signed out, and the status line (the error that follows) says why.
void CloudDriveBrowserWidget::onSessionExpired(CloudDriveManager::Provider provider)
{
    showSignedIn(provider, false);
    fileList(provider)->clear();
}

// Errors name no drive, so the message goes to the shown tab, and any error hides the busy bar,
// even one unrelated to a listing.
void CloudDriveBrowserWidget::onError(const QString &msg)
{
    showListing(false);
    setStatus(QStringLiteral("오류: ") + msg);
}
