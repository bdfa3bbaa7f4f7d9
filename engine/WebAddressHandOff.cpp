#include "engine/WebAddressHandOff.h"

#include "base/Redaction.h"
#include "engine/MpvNames.h"
#include "engine/MpvRead.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QVariantMap>

#include <mpv/client.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

const char kHandOffHook[] = "on_load_fail";
constexpr int kBeforeWebVideoHook = MpvHookServer::kWebVideoHookPriority - 20;
const char kRunnerPathOption[] = "ytdl_hook-ytdl_path";
const char kReferencePrefix[] = "ytdl://quenlark-web-ref:";

} // namespace

WebAddressHandOff::WebAddressHandOff()
    : server_("web-address-hand-off", kHandOffHook, kBeforeWebVideoHook, [this](mpv_handle *client) { handOff(client); })
{
}

WebAddressHandOff::~WebAddressHandOff() = default;

QString WebAddressHandOff::runnerName()
{
    return QStringLiteral("quenlark-ytdl");
}

bool WebAddressHandOff::carriesSecrets(const QString &address)
{
    const bool web = address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
                     || address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
    return web && redactAddress(address) != address;
}

bool WebAddressHandOff::start(mpv_handle *core)
{
    return server_.start(core);
}

void WebAddressHandOff::stop()
{
    server_.stop();
}

void WebAddressHandOff::handOff(mpv_handle *client)
{
    const QString address = mpvReadString(client, MpvProperty::StreamOpenFilename);
    if (!carriesSecrets(address))
        return;
    const QVariantMap options = mpvReadNode(client, MpvProperty::ScriptOpts).toMap();
    if (QFileInfo(options.value(QLatin1String(kRunnerPathOption)).toString()).fileName() != runnerName())
        return;
    const QString file = writeReference(address);
    if (file.isEmpty())
        return;
    const QByteArray reference = kReferencePrefix + QFile::encodeName(file);
    mpv_set_property_string(client, MpvProperty::StreamOpenFilename, reference.constData());
}

QString WebAddressHandOff::writeReference(const QString &address)
{
    if (!folder_) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        const QString base = !runtime.isEmpty() && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath();
        folder_ = std::make_unique<QTemporaryDir>(base + QStringLiteral("/quenlark-web-XXXXXX"));
    }
    if (!folder_->isValid())
        return QString();
    const QString file = folder_->filePath(QStringLiteral("ref-%1").arg(++next_));
    const QByteArray name = QFile::encodeName(file);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return QString();
    const QByteArray bytes = address.toUtf8();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (wrote <= 0)
            break;
        done += wrote;
    }
    ::close(fd);
    if (done != bytes.size()) {
        ::unlink(name.constData());
        return QString();
    }
    return file;
}
