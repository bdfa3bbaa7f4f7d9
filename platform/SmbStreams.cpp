#include "platform/SmbStreams.h"

#include <QByteArray>
#include <QDebug>

#include <mpv/stream_cb.h>

#include <libsmbclient.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

// The scheme libmpv knows SMB addresses by inside the player.
constexpr char kEngineScheme[] = "quenlark-smb";
const QString kEnginePrefix = QStringLiteral("quenlark-smb://");
const QString kSmbPrefix = QStringLiteral("smb://");

// One open file: its own libsmbclient context, so streams read on libmpv's
// threads never share connection state.
struct Stream
{
    SMBCCTX *context = nullptr;
    SMBCFILE *file = nullptr;
};

// Shares that let guests in need no answer; credentials in the address are
// filled in by libsmbclient itself before it asks.
void noCredentials(SMBCCTX *, const char *, const char *, char *, int, char *, int, char *, int)
{
}

void closeStream(Stream *stream)
{
    if (stream->file)
        smbc_getFunctionClose(stream->context)(stream->context, stream->file);
    if (stream->context)
        smbc_free_context(stream->context, 1);
    delete stream;
}

int64_t readStream(void *cookie, char *buffer, uint64_t size)
{
    auto *stream = static_cast<Stream *>(cookie);
    const ssize_t got = smbc_getFunctionRead(stream->context)(stream->context, stream->file, buffer, size);
    return got < 0 ? -1 : got;
}

int64_t seekStream(void *cookie, int64_t offset)
{
    auto *stream = static_cast<Stream *>(cookie);
    const off_t at = smbc_getFunctionLseek(stream->context)(stream->context, stream->file, offset, SEEK_SET);
    return at < 0 ? int64_t(MPV_ERROR_GENERIC) : int64_t(at);
}

int64_t streamSize(void *cookie)
{
    auto *stream = static_cast<Stream *>(cookie);
    struct stat info = {};
    if (smbc_getFunctionFstat(stream->context)(stream->context, stream->file, &info) < 0)
        return int64_t(MPV_ERROR_UNSUPPORTED);
    return int64_t(info.st_size);
}

void closeCookie(void *cookie)
{
    closeStream(static_cast<Stream *>(cookie));
}

int openStream(void *, char *uri, mpv_stream_cb_info *info)
{
    const QString address = SmbStreams::fromEngineAddress(QString::fromUtf8(uri));
    auto *stream = new Stream;
    stream->context = smbc_new_context();
    if (!stream->context) {
        delete stream;
        return MPV_ERROR_LOADING_FAILED;
    }
    smbc_setFunctionAuthDataWithContext(stream->context, noCredentials);
    if (!smbc_init_context(stream->context)) {
        smbc_free_context(stream->context, 0);
        stream->context = nullptr;
        closeStream(stream);
        return MPV_ERROR_LOADING_FAILED;
    }
    const QByteArray name = address.toUtf8();
    stream->file = smbc_getFunctionOpen(stream->context)(stream->context, name.constData(), O_RDONLY, 0);
    if (!stream->file) {
        qWarning() << "[SMB] 파일을 열 수 없음, errno" << errno;
        closeStream(stream);
        return MPV_ERROR_LOADING_FAILED;
    }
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
    return kEnginePrefix + address.mid(kSmbPrefix.size());
}

QString SmbStreams::fromEngineAddress(const QString &address)
{
    if (!address.startsWith(kEnginePrefix))
        return address;
    return kSmbPrefix + address.mid(kEnginePrefix.size());
}
