#include "platform/SmbStreams.h"

#include <QByteArray>
#include <QDebug>
#include <QHash>
#include <QLibrary>
#include <QMutex>

#include <mpv/stream_cb.h>

#include <libsmbclient.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include <type_traits>

namespace {

// The scheme libmpv knows SMB addresses by inside the player.
constexpr char kEngineScheme[] = "quenlark-smb";
const QString kEnginePrefix = QStringLiteral("quenlark-smb://");
const QString kSmbPrefix = QStringLiteral("smb://");
// A share's user information in the engine's addresses: "ref-<n>@".
const QString kReferencePrefix = QStringLiteral("ref-");

// "server[:port]" and what comes after it ("/share/path?..."), with the user
// information apart. As libsmbclient reads an address, the server part ends
// at the first "/"; the user information is everything in it before its last
// "@", so a password holding any other character stays whole.
struct AddressParts
{
    QString userInfo; // empty: none
    QString server;
    QString rest;
};

AddressParts splitAddress(const QString &afterScheme)
{
    AddressParts parts;
    const qsizetype slash = afterScheme.indexOf(QLatin1Char('/'));
    const QString authority = slash < 0 ? afterScheme : afterScheme.left(slash);
    parts.rest = slash < 0 ? QString() : afterScheme.mid(slash);
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    parts.userInfo = at < 0 ? QString() : authority.left(at);
    parts.server = authority.mid(at + 1);
    return parts;
}

// The user information of the shares opened, each under a number of its own
// and bound to the server it was given for. libmpv is handed the number
// alone, so nothing it logs or reports can hold a password; the reader
// resolves it here, in memory, when it opens the file. A number is good only
// for its own server: an address naming another (a playlist on the share can
// name any) gets no credentials. Kept for the whole run: libmpv may open the
// same file again (a reload, the next playlist entry) at any time.
struct CredentialBook
{
    struct Entry
    {
        QString userInfo;
        QString server;
    };
    QMutex mutex;
    QList<Entry> entries; // number n is entries[n - 1]

    int numberFor(const QString &userInfo, const QString &server)
    {
        const QMutexLocker lock(&mutex);
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (entries.at(i).userInfo == userInfo && entries.at(i).server == server)
                return int(i) + 1;
        }
        entries.append({userInfo, server});
        return int(entries.size());
    }

    // The user information number `n` stands for on `server`; empty when it
    // stands for none there.
    QString userInfoOf(int n, const QString &server)
    {
        const QMutexLocker lock(&mutex);
        if (n < 1 || n > entries.size() || entries.at(n - 1).server.compare(server, Qt::CaseInsensitive) != 0)
            return {};
        return entries.at(n - 1).userInfo;
    }
};

CredentialBook &credentialBook()
{
    static CredentialBook book;
    return book;
}

// libsmbclient and the eighty-odd Samba libraries it needs cost every start
// of the player time and memory, though few users ever open a share. So it is
// loaded the first time a share is opened (on libmpv's thread that opens the
// stream, never on the GUI thread), and stays loaded: Samba's libraries are
// not made to be taken out of a running process.
struct SmbClient
{
    // Each member is named and typed as the function it holds.
#define SMB_FUNCTION(name) decltype(&::name) name = nullptr
    SMB_FUNCTION(smbc_new_context);
    SMB_FUNCTION(smbc_free_context);
    SMB_FUNCTION(smbc_init_context);
    SMB_FUNCTION(smbc_setFunctionAuthDataWithContext);
    SMB_FUNCTION(smbc_getFunctionOpen);
    SMB_FUNCTION(smbc_getFunctionRead);
    SMB_FUNCTION(smbc_getFunctionLseek);
    SMB_FUNCTION(smbc_getFunctionFstat);
    SMB_FUNCTION(smbc_getFunctionClose);
#undef SMB_FUNCTION
};

// The functions, or null when the library or one of them is missing (said
// once, in the log).
const SmbClient *smbClient()
{
    static const SmbClient *const loaded = [] () -> const SmbClient * {
        static QLibrary library(QStringLiteral("smbclient"), 0);
        static SmbClient client;
        const auto take = [] (auto &function, const char *name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
            return function != nullptr;
        };
#define TAKE(name) take(client.name, #name)
        const bool complete = TAKE(smbc_new_context) && TAKE(smbc_free_context) && TAKE(smbc_init_context)
            && TAKE(smbc_setFunctionAuthDataWithContext) && TAKE(smbc_getFunctionOpen)
            && TAKE(smbc_getFunctionRead) && TAKE(smbc_getFunctionLseek)
            && TAKE(smbc_getFunctionFstat) && TAKE(smbc_getFunctionClose);
#undef TAKE
        if (complete)
            return &client;
        qWarning().noquote() << "[SMB] libsmbclient를 불러올 수 없음:" << library.errorString();
        return nullptr;
    }();
    return loaded;
}

// The failures the streams met, by address, until the engine takes them.
// Streams open and read on libmpv's threads, the engine asks on its own.
struct FailureLog
{
    QMutex mutex;
    QHash<QString, SmbStreams::Failure> byAddress;

    void record(const QString &address, SmbStreams::Failure failure)
    {
        const QMutexLocker lock(&mutex);
        if (failure == SmbStreams::Failure::None)
            byAddress.remove(address);
        else
            byAddress.insert(address, failure);
    }
};

FailureLog &failureLog()
{
    static FailureLog log;
    return log;
}

SmbStreams::Failure openFailureOf(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return SmbStreams::Failure::AccessDenied;
    case ENOENT:
    case ENOTDIR:
    case ENODEV:
        return SmbStreams::Failure::NotFound;
    case ECONNREFUSED:
    case EHOSTUNREACH:
    case EHOSTDOWN:
    case ENETUNREACH:
    case ETIMEDOUT:
    case ECONNRESET:
    case ENETRESET:
        return SmbStreams::Failure::Unreachable;
    default:
        return SmbStreams::Failure::Other;
    }
}

// One open file: its own libsmbclient context, so streams read on libmpv's
// threads never share connection state.
struct Stream
{
    const SmbClient *smb = nullptr;
    SMBCCTX *context = nullptr;
    SMBCFILE *file = nullptr;
    QString address; // as the user gave it ("smb://...")
    bool failed = false; // a read failed: reported once
};

// Shares that let guests in need no answer; credentials in the address are
// filled in by libsmbclient itself before it asks.
void noCredentials(SMBCCTX *, const char *, const char *, char *, int, char *, int, char *, int)
{
}

void closeStream(Stream *stream)
{
    if (stream->file)
        stream->smb->smbc_getFunctionClose(stream->context)(stream->context, stream->file);
    if (stream->context)
        stream->smb->smbc_free_context(stream->context, 1);
    delete stream;
}

int64_t readStream(void *cookie, char *buffer, uint64_t size)
{
    auto *stream = static_cast<Stream *>(cookie);
    const ssize_t got = stream->smb->smbc_getFunctionRead(stream->context)(stream->context, stream->file, buffer, size);
    if (got >= 0)
        return got;
    // libmpv takes a failed read for the end of the file: the engine is told
    // it was not.
    const int error = errno;
    if (!stream->failed) {
        stream->failed = true;
        qWarning() << "[SMB] 읽기 실패, errno" << error;
        failureLog().record(stream->address, SmbStreams::Failure::ConnectionLost);
    }
    return -1;
}

int64_t seekStream(void *cookie, int64_t offset)
{
    auto *stream = static_cast<Stream *>(cookie);
    const off_t at = stream->smb->smbc_getFunctionLseek(stream->context)(stream->context, stream->file, offset, SEEK_SET);
    return at < 0 ? int64_t(MPV_ERROR_GENERIC) : int64_t(at);
}

int64_t streamSize(void *cookie)
{
    auto *stream = static_cast<Stream *>(cookie);
    struct stat info = {};
    if (stream->smb->smbc_getFunctionFstat(stream->context)(stream->context, stream->file, &info) < 0)
        return int64_t(MPV_ERROR_UNSUPPORTED);
    return int64_t(info.st_size);
}

void closeCookie(void *cookie)
{
    closeStream(static_cast<Stream *>(cookie));
}

int openStream(void *, char *uri, mpv_stream_cb_info *info)
{
    const SmbClient *smb = smbClient();
    if (!smb)
        return MPV_ERROR_LOADING_FAILED;
    const QString address = SmbStreams::fromEngineAddress(QString::fromUtf8(uri));
    auto *stream = new Stream;
    stream->smb = smb;
    stream->address = address;
    stream->context = smb->smbc_new_context();
    if (!stream->context) {
        delete stream;
        return MPV_ERROR_LOADING_FAILED;
    }
    smb->smbc_setFunctionAuthDataWithContext(stream->context, noCredentials);
    if (!smb->smbc_init_context(stream->context)) {
        smb->smbc_free_context(stream->context, 0);
        stream->context = nullptr;
        closeStream(stream);
        return MPV_ERROR_LOADING_FAILED;
    }
    const QByteArray name = address.toUtf8();
    stream->file = smb->smbc_getFunctionOpen(stream->context)(stream->context, name.constData(), O_RDONLY, 0);
    if (!stream->file) {
        const int error = errno;
        qWarning() << "[SMB] 파일을 열 수 없음, errno" << error;
        failureLog().record(address, openFailureOf(error));
        closeStream(stream);
        return MPV_ERROR_LOADING_FAILED;
    }
    failureLog().record(address, SmbStreams::Failure::None);
    info->cookie = stream;
    info->read_fn = readStream;
    info->seek_fn = seekStream;
    info->size_fn = streamSize;
    info->close_fn = closeCookie;
    return 0;
}

} // namespace

bool SmbStreams::install(mpv_handle *handle)
{
    return handle && mpv_stream_cb_add_ro(handle, kEngineScheme, nullptr, openStream) >= 0;
}

QString SmbStreams::toEngineAddress(const QString &address)
{
    if (!address.startsWith(kSmbPrefix, Qt::CaseInsensitive))
        return address;
    const AddressParts parts = splitAddress(address.mid(kSmbPrefix.size()));
    if (parts.userInfo.isEmpty())
        return kEnginePrefix + parts.server + parts.rest;
    const int number = credentialBook().numberFor(parts.userInfo, parts.server);
    return kEnginePrefix + kReferencePrefix + QString::number(number) + QLatin1Char('@') + parts.server + parts.rest;
}

QString SmbStreams::fromEngineAddress(const QString &address)
{
    if (!address.startsWith(kEnginePrefix))
        return address;
    const AddressParts parts = splitAddress(address.mid(kEnginePrefix.size()));
    QString userInfo;
    if (parts.userInfo.startsWith(kReferencePrefix)) {
        bool number = false;
        const int n = parts.userInfo.mid(kReferencePrefix.size()).toInt(&number);
        if (number)
            userInfo = credentialBook().userInfoOf(n, parts.server);
    }
    return kSmbPrefix + (userInfo.isEmpty() ? QString() : userInfo + QLatin1Char('@')) + parts.server + parts.rest;
}

SmbStreams::Failure SmbStreams::takeFailure(const QString &address)
{
    FailureLog &log = failureLog();
    const QMutexLocker lock(&log.mutex);
    return log.byAddress.take(fromEngineAddress(address));
}
