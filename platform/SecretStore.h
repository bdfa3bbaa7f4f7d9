#pragma once

#include <QFuture>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

namespace QKeychain {
class Job;
}

// The home of the user's secrets: passwords, access tokens and API keys.
// They go to the desktop's Secret Service (GNOME Keyring, KWallet, ...)
// through QtKeychain, never to its plain-text fallback. Where the session has
// no Secret Service, they go to one file readable by the user alone (0600, in
// a 0700 folder under the user's data folder), never into the settings
// stores. A secret of the player's known keys that an earlier version left in
// a settings store (in the clear) moves here the first time it is read, and
// leaves the settings store.
//
// Every operation is asynchronous: it returns at once and its result arrives
// later, on the GUI thread, through the callback, never before the call
// returns; no operation waits on the GUI thread. A callback bound to a context
// object is dropped when that object is destroyed first. Operations of one
// process run in the order they were made, so a read after a write sees it.
// Secret values are never logged.
//
//   SecretStore *secrets = new SecretStore(this);
//   secrets->read(SecretStore::OneDriveToken, this, [this](const SecretStore::Result &r) {
//       if (r.ok) token_ = r.value;   // empty when nothing is stored
//   });
//   secrets->write(SecretStore::OneDriveToken, token, this, [](const SecretStore::Result &r) {
//       if (!r.ok) show(r.error);     // Korean, for the user
//   });
class SecretStore : public QObject
{
    Q_OBJECT

public:
    // The player's secret keys: the names the settings stores used for them.
    static inline const QString OneDriveToken = QStringLiteral("cloud/onedrive_token");
    static inline const QString OneDriveRefreshToken = QStringLiteral("cloud/onedrive_refresh");
    static inline const QString GoogleToken = QStringLiteral("cloud/google_token");
    static inline const QString GoogleRefreshToken = QStringLiteral("cloud/google_refresh");
    static inline const QString LastfmSessionKey = QStringLiteral("lastfm/session_key");
    static inline const QString LastfmApiSecret = QStringLiteral("lastfm/api_secret");
    static inline const QString OpenSubtitlesApiKey = QStringLiteral("subtitle/opensubtitles_apikey");
    static inline const QString DeeplApiKey = QStringLiteral("subtitle/deepl_api_key");
    static inline const QString PapagoClientSecret = QStringLiteral("subtitle/papago_client_secret");
    static inline const QString TranslateApiKey = QStringLiteral("whisper/translateApiKey");
    static inline const QString WebDavPassword = QStringLiteral("webdav/pass");
    static inline const QString RemoteToken = QStringLiteral("remote/token");

    // The keys above: each of them an earlier version kept in a settings
    // store, in the clear.
    static const QStringList &knownKeys();

    // Where secrets are kept; fixed once the first operation has found out.
    enum class Backend { Unknown, SecretService, File };

    struct Result
    {
        bool ok = false; // false: the operation failed, see error
        QString value;   // read: the secret, empty when none is stored
        QString error;   // Korean, for the user; empty when ok
    };
    using Callback = std::function<void(const Result &)>;

    explicit SecretStore(QObject *parent = nullptr);
    ~SecretStore() override;

    // key: one of the constants above, or another "group/name" text.
    void read(const QString &key, QObject *context, Callback done);
    // Moves here every known secret that a settings store still holds (as a
    // read of it would), without touching the others: the stores are looked
    // at on the worker thread first. done, when given, gets how many moved.
    void moveLeftovers(QObject *context = nullptr, std::function<void(int moved)> done = {});
    void write(const QString &key, const QString &value, QObject *context = nullptr, Callback done = {});
    void remove(const QString &key, QObject *context = nullptr, Callback done = {});

    Backend backend() const { return backend_; }

    // The file used without a Secret Service.
    static QString fallbackFilePath();

    // Tests that must not touch a Secret Service on the session bus (every
    // test by default, see tests/support) turn it off for the process; the
    // stores then use the file.
    static void setSecretServiceAllowed(bool allowed);

Q_SIGNALS:
    // The store found out where it keeps secrets (once, before the first
    // operation's result).
    void backendChosen(SecretStore::Backend backend);

private:
    // Move: write a value found in a settings store, then answer the read.
    enum class Op { Read, Write, Remove, Move };
    struct Request
    {
        Op op = Op::Read;
        QString key;
        QString value;
        QPointer<QObject> context;
        bool hasContext = false;
        Callback done;
    };

    void submit(Request request);
    void probeBackend();
    void onProbed(bool secretService);
    void run(Request request);
    void runKeychain(const Request &request);
    void runFile(const Request &request);
    // Answers `request` with what `work` (on the worker thread) returns.
    void deliverWhenDone(const Request &request, const QFuture<Result> &work);
    void deliver(const Request &request, const Result &result);
    static int fileOpOf(Op op);

    Backend backend_ = Backend::Unknown;
    bool probing_ = false;
    QList<Request> waiting_;
};
