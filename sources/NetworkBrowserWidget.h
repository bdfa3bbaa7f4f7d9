#pragma once

#include "base/HttpHeaders.h"
#include "sources/ProjectionView.h"
#include "sources/WebDavListing.h"

#include <QByteArrayList>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>

class MpvCore;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class QTimer;
class QVBoxLayout;
class SecretStore;

// The network page of the tool panel, in four tabs: files on SMB shares by
// path (with favourite paths), WebDAV servers listed folder by folder, the
// 360-degree projection of the engine's picture, and casting to a Chromecast
// receiver. Chosen files leave through its signals; the main window opens them.
class NetworkBrowserWidget : public QWidget
{
    Q_OBJECT

public:
    // Intervals of the cast tab's receiver search and of a WebDAV listing;
    // tests shorten or lengthen them so a busy machine neither misses a
    // receiver nor waits seconds.
    struct Timing
    {
        int probeTimeoutMs = 300; // one address's device-information request
        int sweepMs = 5000;       // the whole search, after which late answers are ignored
        // A listing whose server sends nothing for this long is given up.
        int listingTimeoutMs = 30000;
        // A listing not whole by then is given up however steadily its
        // bytes trickle in.
        int listingDeadlineMs = 120000;
    };

    explicit NetworkBrowserWidget(MpvCore *core, QWidget *parent = nullptr);
    ~NetworkBrowserWidget() override;

    // "\\NAS\Videos\a.mkv" -> "smb://NAS/Videos/a.mkv"; any other text as it is.
    static QString smbAddressFromPath(const QString &path);

    // Moves the passwords that WebDAV favourites of earlier versions kept in
    // the settings into the secret store; returns how many there were.
    static int moveFavoritePasswords(QSettings &settings, SecretStore *secrets);

    // The machine's first IPv4 address on an interface that is up and not the
    // loopback, or an empty string.
    static QString firstLocalIpv4Address();

    void setTiming(const Timing &timing) { timing_ = timing; }
    // The receiver's HTTP port (8008) and where the page learns this machine's
    // address; tests point both at loopback receivers.
    void setCastPort(quint16 port) { castPort_ = port; }
    void setLocalAddressProvider(std::function<QString()> provider) { localAddress_ = std::move(provider); }

    // While the 360-degree view is on, the pointer steers it over the video:
    // a drag turns the view, the wheel zooms. The main window hands those
    // gestures here.
    bool isSteeringView() const;
    void dragView(const QPointF &pixels, const QSize &area);
    void zoomView(double notches);
    const ProjectionView &view() const { return view_; }

public Q_SLOTS:
    void loadSettings();
    void saveSettings();
    void onSmbConnect();
    void onSmbFavoriteAdd();
    void onSmbFavoriteOpen(QListWidgetItem *item);
    void on360Toggle(bool on);
    void onCastStart();

Q_SIGNALS:
    void openFileRequested(const QString &path); // an SMB or local path
    void castRequested(const QString &url);
    // A WebDAV file: its fully encoded address (never with credentials in it)
    // and the headers its request needs (the server's authorisation).
    void fileRequested(const QString &url, const HttpHeaders &headers);

private:
    void buildUi();
    // A group's own layout, kept tight: the tool panel gives the page about
    // 240 pixels at the default window, in which each tab shows all of itself.
    static QVBoxLayout *groupLayout(QGroupBox *group);
    QWidget *buildSmbTab();
    QWidget *buildWebDavTab();
    QWidget *build360Tab();
    QWidget *buildCastTab();

    void removeSmbFavorite();
    void onProjectionChanged(int index);
    bool applyProjection(int index);
    void showVrStatus(bool active, const QString &text);
    void sendView();
    void redrawPausedPicture();

    void webDavConnect();
    // Gives up the listing in flight (its reply, or the reading of it).
    void cancelWebDavListing();
    void showWebDavListingBusy(bool busy);
    void onPropfindReply(QNetworkReply *reply, quint64 serial, const QString &address,
                         const QString &user, const QString &password);
    void showWebDavRows(const WebDavListing::Rows &rows, const QString &address, const QString &user,
                        const QString &password);
    void playWebDavItem(QListWidgetItem *item);
    void saveWebDavSettings();
    void addWebDavFavorite();
    void removeWebDavFavorite();
    void fillWebDavFavorite(QListWidgetItem *item);
    void refreshWebDavFavorites();
    // The headers a request to `target` carries: the connected server's
    // authorisation, only when target has the connected scheme, host and port.
    HttpHeaders webDavHeadersFor(const QUrl &target) const;

    void scanForChromecast();
    QString localAddress() const;
    // One manager each for the listings and for the cast tab, made on first
    // use and kept: a manager's first request starts its own network thread,
    // and deleting it waits for that thread on the GUI thread.
    QNetworkAccessManager *webDavManager();
    QNetworkAccessManager *castManager();

    QPointer<MpvCore> core_;
    QSettings settings_;
    SecretStore *secrets_ = nullptr;
    Timing timing_;
    quint16 castPort_ = 8008;
    std::function<QString()> localAddress_;

    // SMB tab
    QLineEdit *smbPathEdit_ = nullptr;
    QListWidget *smbFavoritesList_ = nullptr;
    QLabel *smbStatusLabel_ = nullptr;

    // 360 tab
    QCheckBox *vrCheckBox_ = nullptr;
    QComboBox *projectionCombo_ = nullptr;
    QLabel *vrStatusLabel_ = nullptr;
    int activeProjection_ = 0; // the projection the engine runs while on
    ProjectionView view_;
    // A view changed while libmpv still builds the last one goes when it is
    // done: a drag sends as fast as libmpv takes it, never piles up.
    QTimer *viewTimer_ = nullptr;

    // WebDAV tab
    QLineEdit *webDavUrlEdit_ = nullptr;
    QLineEdit *webDavUserEdit_ = nullptr;
    QLineEdit *webDavPassEdit_ = nullptr;
    QListWidget *webDavFavoritesList_ = nullptr;
    QListWidget *webDavFileList_ = nullptr;
    QLabel *webDavStatusLabel_ = nullptr;
    QPushButton *webDavCancelButton_ = nullptr;
    QPointer<QNetworkReply> webDavListingReply_;
    QString connectedUrl_;
    QString connectedUser_;
    QString connectedPass_;
    // Each listing request gets the next number; only the newest one's reply
    // may change the list (an older one that finishes late is dropped).
    quint64 listingSerial_ = 0;
    // The password field was typed in before the stored password arrived.
    bool webDavPassTouched_ = false;

    QNetworkAccessManager *webDavManager_ = nullptr;

    // Cast tab
    QNetworkAccessManager *castManager_ = nullptr;
    QLineEdit *castIpEdit_ = nullptr;
    QPushButton *castButton_ = nullptr;
    QLabel *castStatusLabel_ = nullptr;
};
