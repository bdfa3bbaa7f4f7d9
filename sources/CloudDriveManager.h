#pragma once

#include "base/HttpHeaders.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTcpServer;
class QTcpSocket;
class QTimer;
class SecretStore;

// One listed file of a cloud drive.
struct CloudFile
{
    QString id;
    QString name;
    QString mimeType;
    QString downloadUrl; // the address the engine streams
    qint64 size = 0;     // bytes; 0 when the drive does not say
};
Q_DECLARE_METATYPE(CloudFile)

// Client for the user's cloud drives (OneDrive through Microsoft Graph, Google
// Drive through the Drive API v3). Signs the user in with the OAuth 2.0
// authorization-code flow in the default browser, redirected to a listener of
// its own on 127.0.0.1; the request carries a random `state` and a PKCE (S256)
// challenge, so a code that another local process sends to the listener is
// refused, and one it intercepts cannot be redeemed. Tokens live in the
// SecretStore; an access token that the drive refuses (401) is renewed once
// with the refresh token and the request retried; a renewal the token service
// refuses ends the sign-in (sessionExpired).
//
// Hosts, client ids and the redirect port are account-store settings
// (SettingKeys::Cloud*). All work runs on the GUI thread.
class CloudDriveManager : public QObject
{
    Q_OBJECT

public:
    enum Provider { OneDrive = 0, GoogleDrive = 1 };
    Q_ENUM(Provider)

    // Opens an address in the user's browser; true when it could.
    using UrlOpener = std::function<bool(const QUrl &)>;

    // Shipped intervals; tests set shorter ones.
    struct Timing
    {
        // A sign-in not completed in the browser by then is given up and the
        // listener closed.
        int callbackLimitMs = 5 * 60 * 1000;
        // A connection to the listener that has not sent its whole request
        // head by then is dropped: a browser sends it at once, and one left
        // trickling would hold a connection for the whole sign-in.
        int callbackHeadMs = 5 * 1000;
        // A listing whose drive sends nothing for this long ends with an
        // error instead of waiting for good.
        int listingTimeoutMs = 30 * 1000;
        // A listing not whole by then, all its pages together, ends with an
        // error however steadily the drive trickles its bytes.
        int listingDeadlineMs = 2 * 60 * 1000;
    };

    // The entries asked for at once: a listing is read page by page.
    static constexpr int PageSize = 200;
    // The most entries one listing reads, and the most files it shows: pages
    // are followed until this many entries have come (five full pages);
    // filling the list with more would hold up the window.
    static constexpr int MaxListedFiles = 1000;
    // A drive that sends empty or short pages is not asked for more than
    // this many.
    static constexpr int MaxListedPages = 25;

    // Longest request head the listener waits for before giving up on it.
    static constexpr qsizetype MaxCallbackRequestBytes = 16 * 1024;
    // Connections the listener holds at once while their heads arrive; a
    // new one past this drops the oldest, so a browser that answers now is
    // heard however many idle connections came before it.
    static constexpr int MaxCallbackConnections = 16;

    explicit CloudDriveManager(QObject *parent = nullptr);
    ~CloudDriveManager() override;

    void setUrlOpener(const UrlOpener &opener);
    void setTiming(const Timing &timing);

    void startAuth(Provider p);
    void exchangeCode(Provider p, const QString &code);
    bool isAuthenticated(Provider p) const;
    // Whether the stored tokens have been read (tokensLoaded has come).
    bool tokensLoaded() const { return tokenReads_ == 0; }
    // Lists the playable files of a folder, or with an empty folderId those
    // OneDrive keeps in its top folder and those Google Drive keeps in any
    // of its folders (a search of the whole drive), never what is in Drive's
    // trash; answers filesListed or error.
    void listFiles(Provider p, const QString &folderId);
    // Gives up every listing on its way: nothing of it is answered (neither
    // filesListed nor error).
    void cancelListings();
    // Answers downloadUrlReady with the address and the headers to send with it.
    void downloadUrl(Provider p, const CloudFile &file);
    void logout(Provider p);

    // What the token service's JSON answer holds; empty fields where it says
    // nothing (or is no JSON object).
    struct TokenReply
    {
        QString access;
        QString refresh;
        QString error; // the service's "error" code
    };
    static TokenReply readTokenReply(const QByteArray &body);

    // The sign-in's redirect address, "http://localhost:<port>/callback".
    QString redirectUri() const;
    // The port the listener uses (the setting, read at construction).
    int callbackPort() const { return callbackPort_; }
    bool isWaitingForCallback() const;

Q_SIGNALS:
    void authRequired(const QString &url);
    void authenticated(CloudDriveManager::Provider provider);
    // total: the playable files the drive named; more than files.size() when
    // the listing was cut at MaxListedFiles. more: the folder goes on past
    // the entries read (MaxListedFiles of them), which were not asked for.
    void filesListed(const QList<CloudFile> &files, CloudDriveManager::Provider provider, int total,
                     bool more = false);
    // headers: what the engine sends with its request for url (the access
    // token, never written into the address).
    void downloadUrlReady(const QString &url, const QString &fileName, const HttpHeaders &headers = {});
    void error(const QString &msg);
    // The tokens kept from an earlier run have been read from the SecretStore.
    void tokensReady();
    // The drive refused the access token and its renewal: the provider is
    // signed out (its tokens are gone) and must be signed in again.
    void sessionExpired(CloudDriveManager::Provider provider);

private Q_SLOTS:
    void onCallbackReceived();

private:
    struct Tokens
    {
        QString access;
        QString refresh;
        bool changed = false; // by a sign-in or logout while the stored ones were read
    };
    struct PendingAuth
    {
        Provider provider = OneDrive;
        QString state;
        QString verifier;
    };
    // What the listener answers a request with, and whether it ends the sign-in.
    enum class CallbackOutcome { Stray, Code, Refused, Failed };

    void loadTokens();
    bool startCallbackServer();
    void closeCallbackServer();
    void handleCallbackRequest(QTcpSocket *socket);
    void dropCallbackConnection(QTcpSocket *socket);
    CallbackOutcome judgeCallback(const QByteArray &requestLine, QString *codeOrReason) const;
    void replyToBrowser(QTcpSocket *socket, bool success);

    // refused: the token service answered no (the grant is not valid any
    // more), as against a failure to reach it.
    using TokenAnswer = std::function<void(bool ok, bool refused, const QString &reason)>;
    enum class Renewal { Renewed, Refused, Failed };

    void requestTokens(Provider p, const QList<QPair<QString, QString>> &items, const TokenAnswer &done);
    void onTokenReply(Provider p, QNetworkReply *reply, const TokenAnswer &done);
    void storeTokens(Provider p);
    void refreshAccessToken(Provider p, const std::function<void(Renewal)> &done);
    void forgetTokens(Provider p);

    // One listing on its way: the pages read so far and its deadline.
    struct ListingRun
    {
        Provider provider = OneDrive;
        quint64 generation = 0;
        QDeadlineTimer deadline;
        QUrl firstPage;
        QList<CloudFile> files;
        int total = 0;
        int entries = 0;
        int pages = 0;
        bool retried = false; // the access token was renewed once already
    };
    // The address of a folder's first page; empty, with the error told, when
    // the provider cannot be asked.
    QUrl firstPage(Provider p, const QString &folderId);
    QUrl nextPage(const ListingRun &run, const QString &next) const;
    void requestPage(const std::shared_ptr<ListingRun> &run, const QUrl &url);
    void onPageReply(const std::shared_ptr<ListingRun> &run, const QUrl &url, QNetworkReply *reply);
    // Whether a listing begun in `generation` was cancelled since.
    bool cancelledSince(quint64 generation) const { return generation != listingGeneration_; }

    Tokens &tokensOf(Provider p) { return p == OneDrive ? oneDrive_ : google_; }
    const Tokens &tokensOf(Provider p) const { return p == OneDrive ? oneDrive_ : google_; }
    QString clientIdOf(Provider p) const;
    QUrl tokenEndpoint(Provider p) const;
    QUrl authorizeEndpoint(Provider p) const;

    QNetworkAccessManager *network_ = nullptr;
    SecretStore *secrets_ = nullptr;
    QPointer<QTcpServer> callbackServer_;
    QTimer *callbackLimit_ = nullptr;
    // The connections whose request head is still arriving: the bytes so far
    // and the order they came in (the oldest is dropped first).
    struct CallbackRead
    {
        QByteArray bytes;
        quint64 arrival = 0;
    };
    QHash<QTcpSocket *, CallbackRead> callbackBuffers_;
    quint64 callbackArrivals_ = 0;
    UrlOpener opener_;
    Timing timing_;
    // Raised by cancelListings; each listing keeps the one it began in.
    quint64 listingGeneration_ = 0;
    QList<QPointer<QNetworkReply>> listingReplies_;

    Tokens oneDrive_;
    Tokens google_;
    int tokenReads_ = 0;
    QList<std::function<void()>> waitingForTokens_;
    PendingAuth pending_;
    int callbackPort_ = 9876;

    // Provider addresses, checked once at construction (empty when a setting
    // names an address that is neither https nor loopback http).
    QString loginBase_;
    QString graphBase_;
    QString googleAuthBase_;
    QString googleTokenBase_;
    QString googleApiBase_;
    QString oneDriveClientId_;
    QString googleClientId_;
};

Q_DECLARE_METATYPE(QList<CloudFile>)
