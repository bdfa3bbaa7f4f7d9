// The WebDAV tab of the network page: one PROPFIND per listing, favourite
// servers, and playback of a listed file with the server's credentials as a
// request header (never inside the address).
#include "sources/NetworkBrowserWidget.h"

#include "engine/GuardedNetworkAccess.h"
#include "engine/NetworkErrorText.h"
#include "engine/ReplyLimits.h"
#include "kit/SymbolItemDelegate.h"
#include "platform/SecretStore.h"
#include "sources/WebDavListing.h"

#include <QCryptographicHash>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <memory>

namespace {

const QString kUrlKey = QStringLiteral("webdav/url");
const QString kUserKey = QStringLiteral("webdav/user");
const QString kFavoritesKey = QStringLiteral("webdav/favorites");

const QString kSmallButtonStyle = QStringLiteral(
    "QPushButton { background: #1a1a1a; color: #aaa; border: 1px solid #2a2a2a;  border-radius: 3px; "
    "padding: 4px 10px; font-size: 11px; }QPushButton:hover { color: #00D4B4; border-color: #00D4B4; }");

// A favourite is stored as "address|user|" in the settings; its password lives
// in the secret store under a key derived from address and user.
QString favoriteSecretKey(const QString &address, const QString &user)
{
    const QByteArray id = QCryptographicHash::hash((address + QLatin1Char('|') + user).toUtf8(),
                                                   QCryptographicHash::Sha256)
                              .toHex()
                              .left(32);
    return QStringLiteral("webdav/favorite_") + QString::fromLatin1(id);
}

} // namespace

QWidget *NetworkBrowserWidget::buildWebDavTab()
{
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    // The title, its line and the server's two actions side by side, then
    // the server, the favourites and the files in three columns: the form,
    // its actions and the list it fills are in view together at every
    // window size (the panel is some 200 px high in a 1280x800 screen's
    // default window).
    auto *heading = new QHBoxLayout;
    heading->setSpacing(12);
    auto *title = new QLabel(QStringLiteral("☁  WebDAV / Nextcloud 스트리밍"));
    title->setStyleSheet(QStringLiteral("color: #00D4B4; font-size: 13px; font-weight: bold;"));
    heading->addWidget(title);
    auto *intro = new QLabel(
        QStringLiteral("Nextcloud, ownCloud, 개인 NAS의 WebDAV 주소를 입력하여 미디어를 스트리밍합니다."));
    intro->setWordWrap(true);
    intro->setStyleSheet(QStringLiteral("color: #666; font-size: 11px;"));
    heading->addWidget(intro, 1);
    auto *connectButton = new QPushButton(QStringLiteral("🔗  연결"));
    connectButton->setObjectName(QStringLiteral("webDavConnectButton"));
    connectButton->setStyleSheet(QStringLiteral(
        "QPushButton { background: #1a3a2a; color: #00D4B4; border: 1px solid #00D4B4;  border-radius: 4px; "
        "padding: 6px 16px; }QPushButton:hover { background: #1e4a3a; }"));
    auto *saveButton = new QPushButton(QStringLiteral("💾  저장"));
    saveButton->setObjectName(QStringLiteral("webDavSaveButton"));
    heading->addWidget(connectButton);
    heading->addWidget(saveButton);
    layout->addLayout(heading);
    auto *columns = new QHBoxLayout;
    columns->setSpacing(12);

    auto *serverGroup = new QGroupBox(QStringLiteral("서버 연결"));
    QVBoxLayout *serverLayout = groupLayout(serverGroup);
    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(6);
    fields->setVerticalSpacing(6);
    serverLayout->addLayout(fields);
    const auto fieldRow = [fields](const QString &caption, QLineEdit *edit) {
        const int row = fields->rowCount();
        fields->addWidget(new QLabel(caption), row, 0);
        fields->addWidget(edit, row, 1);
    };
    webDavUrlEdit_ = new QLineEdit;
    webDavUrlEdit_->setObjectName(QStringLiteral("webDavUrlEdit"));
    webDavUrlEdit_->setPlaceholderText(QStringLiteral("https://cloud.example.com/remote.php/dav/files/user/"));
    webDavUserEdit_ = new QLineEdit;
    webDavUserEdit_->setObjectName(QStringLiteral("webDavUserEdit"));
    webDavUserEdit_->setPlaceholderText(QStringLiteral("username"));
    webDavPassEdit_ = new QLineEdit;
    webDavPassEdit_->setObjectName(QStringLiteral("webDavPassEdit"));
    webDavPassEdit_->setEchoMode(QLineEdit::Password);
    webDavPassEdit_->setPlaceholderText(QStringLiteral("password or app token"));
    fieldRow(QStringLiteral("서버 URL:"), webDavUrlEdit_);
    fieldRow(QStringLiteral("사용자명:"), webDavUserEdit_);
    fieldRow(QStringLiteral("비밀번호:"), webDavPassEdit_);
    columns->addWidget(serverGroup, 4, Qt::AlignTop);

    auto *favoritesGroup = new QGroupBox(QStringLiteral("즐겨찾기"));
    QVBoxLayout *favoritesLayout = groupLayout(favoritesGroup);
    webDavFavoritesList_ = new QListWidget;
    webDavFavoritesList_->setObjectName(QStringLiteral("webDavFavoritesList"));
    webDavFavoritesList_->setMaximumHeight(80);
    webDavFavoritesList_->setStyleSheet(QStringLiteral(
        "QListWidget { background: #0a0a0a; border: 1px solid #1a1a1a; border-radius: 3px; }"
        "QListWidget::item { padding: 4px 8px; border-bottom: 1px solid #111; font-size: 11px; }"
        "QListWidget::item:selected { background: #1a3a2a; color: #00D4B4; }"));
    SymbolItemDelegate::install(webDavFavoritesList_);
    favoritesLayout->addWidget(webDavFavoritesList_);
    auto *favoriteButtons = new QHBoxLayout;
    auto *addFavorite = new QPushButton(QStringLiteral("⭐ 현재 서버 추가"));
    auto *removeFavorite = new QPushButton(QStringLiteral("🗑 삭제"));
    addFavorite->setStyleSheet(kSmallButtonStyle);
    removeFavorite->setStyleSheet(kSmallButtonStyle);
    favoriteButtons->addWidget(addFavorite);
    favoriteButtons->addWidget(removeFavorite);
    favoriteButtons->addStretch();
    favoritesLayout->addLayout(favoriteButtons);
    columns->addWidget(favoritesGroup, 3, Qt::AlignTop);

    auto *filesGroup = new QGroupBox(QStringLiteral("파일 목록"));
    QVBoxLayout *filesLayout = groupLayout(filesGroup);
    webDavStatusLabel_ = new QLabel(QStringLiteral("서버에 연결하여 파일 목록을 불러오세요"));
    webDavStatusLabel_->setObjectName(QStringLiteral("webDavStatusLabel"));
    webDavStatusLabel_->setStyleSheet(QStringLiteral("color: #666; font-size: 11px;"));
    webDavStatusLabel_->setWordWrap(true); // a long count must not widen the page beside the play button
    // While a listing is on its way, the user can give it up.
    webDavCancelButton_ = new QPushButton(QStringLiteral("취소"));
    webDavCancelButton_->setObjectName(QStringLiteral("webDavCancelButton"));
    webDavCancelButton_->setStyleSheet(kSmallButtonStyle);
    webDavCancelButton_->hide();
    // The play button heads the list it plays from, beside the status.
    auto *playButton = new QPushButton(QStringLiteral("▶  선택 파일 재생"));
    playButton->setObjectName(QStringLiteral("webDavPlayButton"));
    playButton->setStyleSheet(
        QStringLiteral("QPushButton { background: #1a3a2a; color: #00D4B4; border: none;  border-radius: 4px; "
                       "padding: 6px 12px; font-size: 12px; }QPushButton:hover { background: #1e4a3a; }"));
    auto *statusRow = new QHBoxLayout;
    statusRow->addWidget(webDavStatusLabel_, 1);
    statusRow->addWidget(webDavCancelButton_);
    statusRow->addWidget(playButton);
    filesLayout->addLayout(statusRow);
    webDavFileList_ = new QListWidget;
    webDavFileList_->setObjectName(QStringLiteral("webDavFileList"));
    // It takes the height its column has (a few rows at the least) instead
    // of asking for a tall one that would push the page past the panel.
    webDavFileList_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    webDavFileList_->setMinimumHeight(48);
    webDavFileList_->setStyleSheet(QStringLiteral(
        "QListWidget { background: #0d0d0d; border: 1px solid #1e1e1e; border-radius: 4px; }"
        "QListWidget::item { padding: 6px 8px; border-bottom: 1px solid #1a1a1a; }"
        "QListWidget::item:selected { background: #1a3a2a; color: #00D4B4; }"));
    // A folder lists thousands of rows: each is measured and drawn from the
    // one row's size and the symbol's picture.
    SymbolItemDelegate::install(webDavFileList_);
    filesLayout->addWidget(webDavFileList_, 1);
    columns->addWidget(filesGroup, 6);
    layout->addLayout(columns, 1);

    connect(connectButton, &QPushButton::clicked, this, &NetworkBrowserWidget::webDavConnect);
    connect(webDavCancelButton_, &QPushButton::clicked, this, &NetworkBrowserWidget::cancelWebDavListing);
    connect(saveButton, &QPushButton::clicked, this, &NetworkBrowserWidget::saveWebDavSettings);
    connect(addFavorite, &QPushButton::clicked, this, &NetworkBrowserWidget::addWebDavFavorite);
    connect(removeFavorite, &QPushButton::clicked, this, &NetworkBrowserWidget::removeWebDavFavorite);
    connect(webDavFavoritesList_, &QListWidget::itemDoubleClicked, this,
            &NetworkBrowserWidget::fillWebDavFavorite);
    connect(webDavFileList_, &QListWidget::itemDoubleClicked, this, &NetworkBrowserWidget::playWebDavItem);
    connect(playButton, &QPushButton::clicked, this, [this] {
        if (QListWidgetItem *item = webDavFileList_->currentItem())
            Q_EMIT webDavFileList_->itemDoubleClicked(item);
        else
            webDavStatusLabel_->setText(webDavFileList_->count() == 0
                                            ? QStringLiteral("먼저 서버에 연결해 파일 목록을 불러온 뒤 재생할 파일을 고르세요")
                                            : QStringLiteral("재생할 파일을 목록에서 고르세요"));
    });
    connect(webDavPassEdit_, &QLineEdit::textEdited, this, [this] { webDavPassTouched_ = true; });

    refreshWebDavFavorites();
    webDavUrlEdit_->setText(settings_.value(kUrlKey).toString());
    webDavUserEdit_->setText(settings_.value(kUserKey).toString());
    // The stored password arrives from the secret store a moment later (a
    // password a previous version left in the settings moves there first).
    secrets_->read(SecretStore::WebDavPassword, this, [this](const SecretStore::Result &result) {
        if (result.ok && !webDavPassTouched_)
            webDavPassEdit_->setText(result.value);
    });
    return page;
}

void NetworkBrowserWidget::webDavConnect()
{
    const QString address = webDavUrlEdit_->text().trimmed();
    const QString user = webDavUserEdit_->text().trimmed();
    const QString password = webDavPassEdit_->text();
    if (address.isEmpty()) {
        webDavStatusLabel_->setText(QStringLiteral("서버 URL을 입력하세요"));
        return;
    }
    // Every connect starts from an empty list: a list kept from the server
    // before would go on playing with that connection's credentials while
    // the page reports this one failed.
    webDavFileList_->clear();

    QNetworkRequest request(QUrl::fromUserInput(address));
    request.setRawHeader("Depth", "1");
    request.setRawHeader("Content-Type", "application/xml");
    if (!user.isEmpty()) {
        const HttpHeader auth = HttpHeaderFields::basicAuthorization(user, password);
        request.setRawHeader(auth.name.toLatin1(), auth.value.toLatin1());
    }
    // Redirects are followed on the same server only (the manager refuses any
    // other while the request carries the authorisation).
    // The body waits in the reply until it is whole, within the limit the
    // manager enforces as it arrives.
    GuardedNetworkAccess::setBodyLimit(request, ReplyLimits::FolderListing);
    // A server that accepts and then sends nothing ends the listing with a
    // message instead of leaving it "연결 중..." for good.
    request.setTransferTimeout(timing_.listingTimeoutMs);
    // Nor does one that trickles a byte now and then.
    GuardedNetworkAccess::setDeadline(request, timing_.listingDeadlineMs);
    cancelWebDavListing();
    webDavStatusLabel_->setText(QStringLiteral("연결 중..."));
    QNetworkReply *reply = webDavManager()->sendCustomRequest(request, "PROPFIND", WebDavListing::propfindBody());
    webDavListingReply_ = reply;
    const quint64 serial = ++listingSerial_;
    showWebDavListingBusy(true);
    connect(reply, &QNetworkReply::finished, this,
            [=, this] { onPropfindReply(reply, serial, address, user, password); });
}

void NetworkBrowserWidget::cancelWebDavListing()
{
    if (webDavCancelButton_->isHidden())
        return;
    // The next number drops whatever this listing still delivers.
    ++listingSerial_;
    if (webDavListingReply_)
        webDavListingReply_->abort();
    webDavListingReply_ = nullptr;
    showWebDavListingBusy(false);
    webDavStatusLabel_->setText(QStringLiteral("파일 목록 불러오기를 취소했습니다"));
}

void NetworkBrowserWidget::showWebDavListingBusy(bool busy)
{
    webDavCancelButton_->setVisible(busy);
}

QNetworkAccessManager *NetworkBrowserWidget::webDavManager()
{
    if (!webDavManager_)
        webDavManager_ = new GuardedNetworkAccess(this);
    return webDavManager_;
}

void NetworkBrowserWidget::onPropfindReply(QNetworkReply *reply, quint64 serial, const QString &address,
                                           const QString &user, const QString &password)
{
    reply->deleteLater();
    // A listing asked for later has replaced this one, or it was cancelled.
    if (serial != listingSerial_)
        return;
    webDavListingReply_ = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status >= 300) {
        // The list stays empty (cleared at connect); the server listed last
        // is still the one the page knows.
        const QString reason = status == 401 || status == 403
            ? QStringLiteral("사용자명이나 비밀번호가 맞지 않습니다 (HTTP %1)").arg(status)
            : networkErrorText(reply);
        webDavStatusLabel_->setText(QStringLiteral("연결 실패: ") + reason);
        showWebDavListingBusy(false);
        return;
    }
    // A large folder's reply takes milliseconds to read: the pool reads it,
    // and the GUI thread only puts the finished rows in.
    auto *watcher = new QFutureWatcher<WebDavListing::Rows>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [=, this] {
        watcher->deleteLater();
        if (serial != listingSerial_)
            return;
        showWebDavListingBusy(false);
        const WebDavListing::Rows rows = watcher->result();
        if (!rows.listing) {
            // A web page or other answer is no empty folder: the server
            // listed last stays the one the page knows.
            webDavStatusLabel_->setText(QStringLiteral("연결 실패: ") + unreadableReplyText());
            return;
        }
        showWebDavRows(rows, address, user, password);
    });
    watcher->setFuture(QtConcurrent::run([body = reply->readAll(), base = reply->url()] {
        return WebDavListing::mediaRows(body, base);
    }));
}

void NetworkBrowserWidget::showWebDavRows(const WebDavListing::Rows &rows, const QString &address,
                                          const QString &user, const QString &password)
{
    connectedUrl_ = address;
    connectedUser_ = user;
    connectedPass_ = password;
    // The rows join the list in one insertion (one at a time, each was an
    // insertion the view and its selection took in), and the list is drawn
    // once when all are in.
    webDavFileList_->setUpdatesEnabled(false);
    webDavFileList_->clear();
    QStringList texts;
    texts.reserve(rows.shown.size());
    for (const WebDavListing::Row &row : rows.shown)
        texts.append(row.text);
    webDavFileList_->addItems(texts);
    {
        // The address is no part of what the row shows: the view need not
        // hear of it, row by row.
        const QSignalBlocker quiet(webDavFileList_->model());
        for (qsizetype i = 0; i < rows.shown.size(); ++i)
            webDavFileList_->item(int(i))->setData(Qt::UserRole, rows.shown.at(i).href);
    }
    webDavFileList_->setUpdatesEnabled(true);
    if (rows.total > rows.shown.size())
        webDavStatusLabel_->setText(QStringLiteral("파일 %1개 발견 — 너무 많아 처음 %2개만 표시합니다")
                                        .arg(rows.total)
                                        .arg(rows.shown.size()));
    else
        webDavStatusLabel_->setText(QStringLiteral("파일 %1개 발견").arg(rows.shown.size()));
}

HttpHeaders NetworkBrowserWidget::webDavHeadersFor(const QUrl &target) const
{
    if (connectedUser_.isEmpty() || !GuardedNetworkAccess::sameOrigin(target, QUrl::fromUserInput(connectedUrl_)))
        return {};
    return {HttpHeaderFields::basicAuthorization(connectedUser_, connectedPass_)};
}

void NetworkBrowserWidget::playWebDavItem(QListWidgetItem *item)
{
    const QString href = item ? item->data(Qt::UserRole).toString() : QString();
    if (href.isEmpty())
        return;
    // The row holds an absolute address on the server that answered the
    // listing (WebDavListing::mediaRows).
    QUrl target(href);
    target.setUserInfo(QString());
    Q_EMIT fileRequested(target.toString(QUrl::FullyEncoded), webDavHeadersFor(target));
}

void NetworkBrowserWidget::saveWebDavSettings()
{
    settings_.setValue(kUrlKey, webDavUrlEdit_->text());
    settings_.setValue(kUserKey, webDavUserEdit_->text());
    settings_.remove(SecretStore::WebDavPassword);
    secrets_->write(SecretStore::WebDavPassword, webDavPassEdit_->text(), this,
                    [this](const SecretStore::Result &result) {
                        webDavStatusLabel_->setText(result.ok ? QStringLiteral("설정이 저장되었습니다")
                                                              : result.error);
                    });
}

void NetworkBrowserWidget::addWebDavFavorite()
{
    const QString address = webDavUrlEdit_->text().trimmed();
    const QString user = webDavUserEdit_->text().trimmed();
    if (address.isEmpty()) {
        webDavStatusLabel_->setText(QStringLiteral("즐겨찾기에 추가할 서버 URL을 입력하세요"));
        return;
    }
    secrets_->write(favoriteSecretKey(address, user), webDavPassEdit_->text(), this,
                    [this](const SecretStore::Result &result) {
                        if (!result.ok)
                            webDavStatusLabel_->setText(
                                QStringLiteral("⚠ 즐겨찾기는 추가했지만 비밀번호를 키링에 저장하지 못했습니다: ") + result.error);
                    });
    const QString entry = address + QLatin1Char('|') + user + QLatin1Char('|');
    QStringList favorites = settings_.value(kFavoritesKey).toStringList();
    if (favorites.contains(entry))
        return;
    favorites.append(entry);
    settings_.setValue(kFavoritesKey, favorites);
    refreshWebDavFavorites();
}

void NetworkBrowserWidget::removeWebDavFavorite()
{
    QListWidgetItem *item = webDavFavoritesList_->currentItem();
    if (!item)
        return;
    const QString entry = item->data(Qt::UserRole).toString();
    QStringList favorites = settings_.value(kFavoritesKey).toStringList();
    favorites.removeAll(entry);
    settings_.setValue(kFavoritesKey, favorites);
    const QStringList parts = entry.split(QLatin1Char('|'));
    if (parts.size() > 2)
        secrets_->remove(favoriteSecretKey(parts.at(0), parts.at(1)));
    refreshWebDavFavorites();
}

void NetworkBrowserWidget::fillWebDavFavorite(QListWidgetItem *item)
{
    const QStringList parts = item ? item->data(Qt::UserRole).toString().split(QLatin1Char('|')) : QStringList();
    if (parts.size() <= 2)
        return;
    webDavUrlEdit_->setText(parts.at(0));
    webDavUserEdit_->setText(parts.at(1));
    webDavPassEdit_->clear();
    webDavPassTouched_ = false;
    const QString wantedUrl = parts.at(0);
    const QString wantedUser = parts.at(1);
    secrets_->read(favoriteSecretKey(wantedUrl, wantedUser), this,
                   [this, wantedUrl, wantedUser](const SecretStore::Result &result) {
                       // The user may have filled another favourite meanwhile.
                       if (result.ok && !webDavPassTouched_ && webDavUrlEdit_->text() == wantedUrl
                           && webDavUserEdit_->text() == wantedUser)
                           webDavPassEdit_->setText(result.value);
                   });
}

int NetworkBrowserWidget::moveFavoritePasswords(QSettings &settings, SecretStore *secrets)
{
    // Entries of earlier versions held the password as their third part: it
    // moves to the secret store and leaves the settings. One the store will
    // not keep goes back where it was, to move at a later start.
    QStringList favorites = settings.value(kFavoritesKey).toStringList();
    int moved = 0;
    const QString file = settings.fileName();
    const QSettings::Format format = settings.format();
    for (QString &entry : favorites) {
        const QStringList parts = entry.split(QLatin1Char('|'));
        if (parts.size() > 2 && !parts.mid(2).join(QLatin1Char('|')).isEmpty()) {
            const QString old = entry;
            entry = parts.at(0) + QLatin1Char('|') + parts.at(1) + QLatin1Char('|');
            secrets->write(favoriteSecretKey(parts.at(0), parts.at(1)), parts.mid(2).join(QLatin1Char('|')), secrets,
                           [file, format, old, stripped = entry](const SecretStore::Result &result) {
                               if (result.ok)
                                   return;
                               qWarning() << "[WebDAV] 즐겨찾기 비밀번호를 옮기지 못해 설정에 남겨 둠";
                               QSettings again(file, format);
                               QStringList entries = again.value(kFavoritesKey).toStringList();
                               const qsizetype at = entries.indexOf(stripped);
                               if (at >= 0) {
                                   entries[at] = old;
                                   again.setValue(kFavoritesKey, entries);
                               }
                           });
            ++moved;
        }
    }
    if (moved > 0) {
        favorites.removeDuplicates();
        settings.setValue(kFavoritesKey, favorites);
    }
    return moved;
}

void NetworkBrowserWidget::refreshWebDavFavorites()
{
    webDavFavoritesList_->clear();
    moveFavoritePasswords(settings_, secrets_);
    const QStringList favorites = settings_.value(kFavoritesKey).toStringList();
    for (const QString &entry : favorites) {
        auto *item = new QListWidgetItem(QStringLiteral("☁  ") + entry.section(QLatin1Char('|'), 0, 0),
                                         webDavFavoritesList_);
        item->setData(Qt::UserRole, entry);
    }
}
