#include "platform/SecretStore.h"

#include "base/PrivateFiles.h"
#include "base/SerialWorker.h"
#include "base/SettingsStores.h"
#include "base/StoredJson.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtConcurrent>
#include <QtDebug>

#include <qt6keychain/keychain.h>

#include <atomic>
#include <memory>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The service name the secrets are filed under in the Secret Service.
const QString kService = QStringLiteral("Quenlark");

std::atomic<bool> secretServiceAllowed{true};

enum class LegacyStore { None, Player, Account };

// Where earlier versions kept each known secret in the clear.
LegacyStore legacyStoreOf(const QString &key)
{
    if (key == SecretStore::OneDriveToken || key == SecretStore::OneDriveRefreshToken
        || key == SecretStore::GoogleToken || key == SecretStore::GoogleRefreshToken
        || key == SecretStore::LastfmSessionKey || key == SecretStore::LastfmApiSecret
        || key == SecretStore::TranslateApiKey)
        return LegacyStore::Account;
    if (key == SecretStore::OpenSubtitlesApiKey || key == SecretStore::DeeplApiKey
        || key == SecretStore::PapagoClientSecret || key == SecretStore::WebDavPassword
        || key == SecretStore::RemoteToken)
        return LegacyStore::Player;
    return LegacyStore::None;
}

QSettings openLegacy(LegacyStore store)
{
    return store == LegacyStore::Account ? SettingsStores::account() : SettingsStores::player();
}

// The value an earlier version left in a settings store, or an empty string.
QString legacyValue(const QString &key)
{
    const LegacyStore store = legacyStoreOf(key);
    if (store == LegacyStore::None)
        return {};
    return openLegacy(store).value(key).toString();
}

void clearLegacy(const QString &key)
{
    const LegacyStore store = legacyStoreOf(key);
    if (store == LegacyStore::None)
        return;
    QSettings settings = openLegacy(store);
    if (!settings.contains(key))
        return;
    settings.remove(key);
    settings.sync();
}

// --- Secret Service detection (on the worker thread) ----------------------

bool sessionHasSecretService()
{
    static std::atomic<int> counter{0};
    const QString name = QStringLiteral("quenlark-secret-probe-%1").arg(++counter);
    bool found = false;
    {
        // The address is read afresh (libdbus remembers the first one it saw).
        const QString address = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        QDBusConnection bus = address.isEmpty()
                                  ? QDBusConnection::connectToBus(QDBusConnection::SessionBus, name)
                                  : QDBusConnection::connectToBus(address, name);
        QDBusConnectionInterface *daemon = bus.isConnected() ? bus.interface() : nullptr;
        if (daemon) {
            // Running, or started by the bus on first use.
            const QStringList services{QStringLiteral("org.freedesktop.secrets"),
                                       QStringLiteral("org.kde.kwalletd5")};
            const QStringList activatable = daemon->activatableServiceNames().value();
            for (const QString &service : services) {
                if (daemon->isServiceRegistered(service).value() || activatable.contains(service)) {
                    found = true;
                    break;
                }
            }
        }
    }
    QDBusConnection::disconnectFromBus(name);
    if (found) {
        // QtKeychain loads libsecret when its first job starts, on the GUI
        // thread; loaded here first, that is only a reference count. Kept
        // loaded for the life of the process.
        QLibrary libsecret(QStringLiteral("secret-1"), 0);
        libsecret.setLoadHints(QLibrary::PreventUnloadHint);
        libsecret.load();
    }
    return found;
}

// --- The fallback file (on the worker thread) -----------------------------

// One thread for every store of the process, so file operations run one at a
// time and in order.
QThreadPool *fileWorker()
{
    static SerialWorker pool;
    return &pool;
}

enum class FileState { Missing, Ok, Unusable };

// Reads the file's object. A file that is not a plain file of this user, or
// not a JSON object, is Unusable.
FileState loadSecrets(const QString &path, QJsonObject *secrets)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return errno == ENOENT ? FileState::Missing : FileState::Unusable;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return FileState::Unusable;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return FileState::Unusable;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return FileState::Unusable;
    *secrets = document.object();
    return FileState::Ok;
}

bool saveSecrets(const QString &path, const QJsonObject &secrets)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // User-only before a byte of the secrets is written; the rename keeps it.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    file.write(StoredJson::compact(QJsonDocument(secrets)));
    return file.commit();
}

// Operation codes of the worker tasks.
enum FileOp { FileRead = 0, FileWrite = 1, FileRemove = 2, FileMove = 3 };

SecretStore::Result fileOperation(const QString &path, int op, const QString &key, const QString &value)
{
    SecretStore::Result result;
    if (!PrivateFiles::ensureFolder(QFileInfo(path).absolutePath())) {
        qWarning() << "[Secret] 비밀 정보 폴더를 사용할 수 없습니다";
        result.error = QStringLiteral("비밀 정보를 보관할 폴더를 사용할 수 없습니다.");
        return result;
    }
    QJsonObject secrets;
    const FileState state = loadSecrets(path, &secrets);
    if (op == FileRead) {
        if (state == FileState::Unusable) {
            qWarning() << "[Secret] 비밀 정보 파일을 읽을 수 없습니다";
            result.error = QStringLiteral("비밀 정보 파일을 읽을 수 없습니다.");
            return result;
        }
        result.ok = true;
        result.value = secrets.value(key).toString();
        return result;
    }
    if (state == FileState::Unusable) {
        // Kept aside, not overwritten: whatever it holds is not lost.
        const QString aside = path + QStringLiteral(".unreadable");
        QFile::remove(aside);
        if (!QFile::rename(path, aside)) {
            result.error = QStringLiteral("비밀 정보 파일을 읽을 수 없습니다.");
            return result;
        }
        qWarning() << "[Secret] 읽을 수 없는 비밀 정보 파일을 옆으로 옮김";
    }
    if (op == FileWrite)
        secrets.insert(key, value);
    else if (!secrets.contains(key))
        return {true, {}, {}};
    else
        secrets.remove(key);
    if (!saveSecrets(path, secrets)) {
        qWarning() << "[Secret] 비밀 정보 파일에 쓸 수 없습니다";
        result.error = QStringLiteral("비밀 정보를 저장하지 못했습니다.");
        return result;
    }
    result.ok = true;
    return result;
}

// One operation on the file, with the settings-store side of it, in one task
// so that operations stay in order.
SecretStore::Result fileTask(const QString &path, int op, const QString &key, const QString &value)
{
    if (op == FileRead) {
        const QString found = legacyValue(key);
        if (found.isEmpty())
            return fileOperation(path, FileRead, key, {});
        return fileTask(path, FileMove, key, found);
    }
    const SecretStore::Result result = fileOperation(path, op == FileMove ? FileWrite : op, key, value);
    if (result.ok)
        clearLegacy(key);
    if (op != FileMove)
        return result;
    if (result.ok)
        qInfo().noquote() << "[Secret] 설정에 평문으로 있던 비밀 정보를 옮김:" << key;
    else
        qWarning().noquote() << "[Secret] 옮기지 못해 설정에 남겨 둠:" << key;
    return {true, value, {}}; // the read's answer: the value found, moved or not
}

// Before a Secret Service operation: what a read finds left in a settings
// store (to move), or, before a write or removal, the clear-text copy gone so
// that it can never come back over the new value.
QString prepareTask(int op, const QString &key)
{
    if (op == FileRead)
        return legacyValue(key);
    clearLegacy(key);
    return {};
}

} // namespace

SecretStore::SecretStore(QObject *parent)
    : QObject(parent)
{
}

const QStringList &SecretStore::knownKeys()
{
    static const QStringList keys{OneDriveToken,       OneDriveRefreshToken, GoogleToken,        GoogleRefreshToken,
                                  LastfmSessionKey,    LastfmApiSecret,      OpenSubtitlesApiKey, DeeplApiKey,
                                  PapagoClientSecret,  TranslateApiKey,      WebDavPassword,     RemoteToken};
    return keys;
}

void SecretStore::moveLeftovers(QObject *context, std::function<void(int)> done)
{
    auto *watcher = new QFutureWatcher<QStringList>(this);
    const QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    connect(watcher, &QFutureWatcher<QStringList>::finished, this, [=, this] {
        watcher->deleteLater();
        const QStringList found = watcher->result();
        auto left = std::make_shared<int>(int(found.size()));
        const auto answer = [=](int moved) {
            if (done && (!hasContext || guard))
                done(moved);
        };
        if (found.isEmpty()) {
            answer(0);
            return;
        }
        for (const QString &key : found) {
            read(key, this, [=](const Result &) {
                if (--*left == 0)
                    answer(int(found.size()));
            });
        }
    });
    // Only the keys a store holds are asked for: a read of the others could
    // make the desktop ask the user to unlock the keyring for nothing.
    watcher->setFuture(QtConcurrent::run(fileWorker(), [] {
        QStringList found;
        for (const QString &key : knownKeys()) {
            if (!legacyValue(key).isEmpty())
                found << key;
        }
        return found;
    }));
}

SecretStore::~SecretStore() = default;

void SecretStore::setSecretServiceAllowed(bool allowed)
{
    secretServiceAllowed = allowed;
}

QString SecretStore::fallbackFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QStringLiteral("/Quenlark/secrets/secrets.json");
}

void SecretStore::read(const QString &key, QObject *context, Callback done)
{
    submit({Op::Read, key, {}, context, context != nullptr, std::move(done)});
}

void SecretStore::write(const QString &key, const QString &value, QObject *context, Callback done)
{
    submit({Op::Write, key, value, context, context != nullptr, std::move(done)});
}

void SecretStore::remove(const QString &key, QObject *context, Callback done)
{
    submit({Op::Remove, key, {}, context, context != nullptr, std::move(done)});
}

void SecretStore::submit(Request request)
{
    if (backend_ != Backend::Unknown) {
        run(std::move(request));
        return;
    }
    waiting_.append(std::move(request));
    probeBackend();
}

void SecretStore::probeBackend()
{
    if (probing_)
        return;
    probing_ = true;
    if (!secretServiceAllowed) {
        // Answered through the event loop like a real probe.
        QMetaObject::invokeMethod(this, [this] { onProbed(false); }, Qt::QueuedConnection);
        return;
    }
    // Connecting to the bus and asking it are blocking calls: made on the
    // worker thread, answered back here.
    auto *watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher] {
        watcher->deleteLater();
        onProbed(watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(fileWorker(), sessionHasSecretService));
}

void SecretStore::onProbed(bool secretService)
{
    probing_ = false;
    backend_ = secretService ? Backend::SecretService : Backend::File;
    qInfo().noquote() << "[Secret] 비밀 정보 보관:"
                      << (secretService ? QStringLiteral("Secret Service (키링)")
                                        : QStringLiteral("사용자 전용 파일 (Secret Service 없음)"));
    Q_EMIT backendChosen(backend_);
    const QList<Request> waiting = std::move(waiting_);
    waiting_.clear();
    for (const Request &request : waiting)
        run(request);
}

int SecretStore::fileOpOf(Op op)
{
    switch (op) {
    case Op::Read:
        return FileRead;
    case Op::Write:
        return FileWrite;
    case Op::Remove:
        return FileRemove;
    case Op::Move:
        return FileMove;
    }
    return FileRead;
}

void SecretStore::run(Request request)
{
    if (request.key.trimmed().isEmpty()) {
        deliver(request, {false, {}, QStringLiteral("비밀 정보의 이름이 비어 있습니다.")});
        return;
    }
    if (backend_ != Backend::SecretService) {
        runFile(request);
        return;
    }
    // The settings stores are files: read and changed on the worker thread,
    // in order with everything else, never on the GUI thread.
    auto *watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, request]() mutable {
        watcher->deleteLater();
        const QString found = watcher->result();
        if (request.op == Op::Read && !found.isEmpty()) {
            request.op = Op::Move;
            request.value = found;
        }
        runKeychain(request);
    });
    watcher->setFuture(QtConcurrent::run(fileWorker(), prepareTask, fileOpOf(request.op), request.key));
}

void SecretStore::runKeychain(const Request &request)
{
    QKeychain::Job *job = nullptr;
    switch (request.op) {
    case Op::Read:
        job = new QKeychain::ReadPasswordJob(kService);
        break;
    case Op::Write:
    case Op::Move: {
        auto *writeJob = new QKeychain::WritePasswordJob(kService);
        writeJob->setTextData(request.value);
        job = writeJob;
        break;
    }
    case Op::Remove:
        job = new QKeychain::DeletePasswordJob(kService);
        break;
    }
    // Never QtKeychain's plain-text fallback: the file is ours.
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->setKey(request.key);
    // No parent: a job outlives a store destroyed while it runs (its
    // completion then reaches nobody).
    connect(job, &QKeychain::Job::finished, this, [this, request](QKeychain::Job *finished) {
        const QKeychain::Error error = finished->error();
        if (error == QKeychain::NoBackendAvailable) {
            qWarning() << "[Secret] 키링을 쓸 수 없어 사용자 전용 파일로 전환";
            backend_ = Backend::File;
            runFile(request);
            return;
        }
        Result result;
        if (error == QKeychain::NoError) {
            result.ok = true;
            if (request.op == Op::Read)
                result.value = static_cast<QKeychain::ReadPasswordJob *>(finished)->textData();
        } else if (error == QKeychain::EntryNotFound && (request.op == Op::Read || request.op == Op::Remove)) {
            result.ok = true; // nothing stored: an empty read, a removal with nothing to do
        } else {
            qWarning().noquote() << "[Secret] 키링 작업 실패:" << request.key << "-" << finished->errorString();
            result.error = error == QKeychain::AccessDeniedByUser || error == QKeychain::AccessDenied
                               ? QStringLiteral("키링 접근이 거부되었습니다. 키링 잠금을 해제한 뒤 다시 시도해 주세요.")
                               : QStringLiteral("키링에서 비밀 정보를 처리하지 못했습니다.");
        }
        if (request.op == Op::Move) {
            const Result answer{true, request.value, {}}; // the read's answer: the value found
            if (!result.ok) {
                qWarning().noquote() << "[Secret] 옮기지 못해 설정에 남겨 둠:" << request.key;
                deliver(request, answer);
                return;
            }
            // Stored: the clear-text copy goes (on the worker, in order), and
            // the read answers once it has gone, as the file's move does.
            const QString key = request.key;
            deliverWhenDone(request, QtConcurrent::run(fileWorker(), [key, answer] {
                clearLegacy(key);
                qInfo().noquote() << "[Secret] 설정에 평문으로 있던 비밀 정보를 옮김:" << key;
                return answer;
            }));
            return;
        }
        deliver(request, result);
    });
    job->start();
}

void SecretStore::runFile(const Request &request)
{
    deliverWhenDone(request, QtConcurrent::run(fileWorker(), fileTask, fallbackFilePath(), fileOpOf(request.op),
                                               request.key, request.value));
}

void SecretStore::deliverWhenDone(const Request &request, const QFuture<Result> &work)
{
    auto *watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher, request] {
        watcher->deleteLater();
        deliver(request, watcher->result());
    });
    watcher->setFuture(work);
}

void SecretStore::deliver(const Request &request, const Result &result)
{
    if (!request.done || (request.hasContext && !request.context))
        return;
    // Always after the call that asked has returned, on the GUI thread.
    QMetaObject::invokeMethod(
        this,
        [request, result] {
            if (!request.hasContext || request.context)
                request.done(result);
        },
        Qt::QueuedConnection);
}
