#include "engine/WebAddressHandOff.h"

#include "base/WebAddress.h"
#include "engine/LongAddressRefusal.h"
#include "engine/MpvNames.h"
#include "engine/MpvRead.h"
#include "platform/ProgramLocator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QVariantMap>
#include <QtDebug>

#include <mpv/client.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kBeforeWebVideoHook = MpvHookServer::kWebVideoHookPriority - 20;
const char kRunnerPathOption[] = "ytdl_hook-ytdl_path";
const char kReference[] = "quenlark-web-ref:";

bool isReference(const char *address)
{
    const QByteArray reference = WebAddress::kYtdlPrefix.latin1() + QByteArray(kReference);
    return std::strncmp(address, reference.constData(), size_t(reference.size())) == 0;
}

} // namespace

WebAddressHandOff::WebAddressHandOff()
    : onLoad_("web-address-hand-off", "on_load", kBeforeWebVideoHook,
              [this](mpv_handle *client) { handOff(client, true); })
    , onLoadFail_("web-address-hand-off-late", "on_load_fail", kBeforeWebVideoHook,
                  [this](mpv_handle *client) { handOff(client, false); })
{
}

WebAddressHandOff::~WebAddressHandOff() = default;

QString WebAddressHandOff::runnerName()
{
    return QStringLiteral("quenlark-ytdl");
}

QString WebAddressHandOff::runnerPath()
{
    return ProgramLocator::locate(runnerName(), ProgramLocator::Search::ProgramFolderOnly);
}

bool WebAddressHandOff::hookIsOn(mpv_handle *client)
{
    char *hook = mpv_get_property_string(client, WebAddress::kHookOption);
    const bool on = hook && std::strcmp(hook, "yes") == 0;
    mpv_free(hook);
    return on;
}

bool WebAddressHandOff::start(mpv_handle *core)
{
    // Set before any file loads: libmpv's hook would otherwise run the first
    // yt-dlp it finds on PATH, with the address on its command line.
    const QByteArray runner = QFile::encodeName(runnerPath());
    if (!runner.isEmpty()) {
        const QByteArray option = kRunnerPathOption + QByteArray("=") + runner;
        const char *args[] = {MpvCommand::ChangeList, MpvProperty::ScriptOpts, "append", option.constData(), nullptr};
        mpv_command(core, args);
    }
    if (!onLoad_.start(core))
        return false;
    if (onLoadFail_.start(core))
        return true;
    onLoad_.stop();
    return false;
}

void WebAddressHandOff::stop()
{
    onLoad_.stop();
    onLoadFail_.stop();
}

void WebAddressHandOff::handOff(mpv_handle *client, bool onlyPrefixed)
{
    // Every file passes here: a name of megabytes (an edit list) is not
    // converted to be told from a web address.
    char *raw = mpv_get_property_string(client, MpvProperty::StreamOpenFilename);
    if (!raw)
        return;
    const QString head = QString::fromUtf8(raw, qsizetype(strnlen(raw, 16)));
    // At "on_load" libmpv's hook takes only "ytdl://" addresses; an address
    // that is media itself is left to open as it is. At "on_load_fail" it
    // takes web addresses too. Whatever their parameters are called, their
    // values may be secrets (a signed token, a signature): every address
    // the hook takes goes by reference.
    const bool taken = (WebAddress::hasYtdlPrefix(head) || (!onlyPrefixed && WebAddress::isHttp(head)))
                       && !isReference(raw); // one the hook failed on, tried again
    const bool fits = std::strlen(raw) <= LongAddressRefusal::kLongestAddressBytes;
    const QString address = taken && fits ? QString::fromUtf8(raw) : QString();
    mpv_free(raw);
    if (!taken || !fits)
        return;
    // A file the hook is off for ("ytdl=no", a file with the player's own
    // headers) is not its to take.
    if (!hookIsOn(client))
        return;
    const QVariantMap options = mpvReadNode(client, MpvProperty::ScriptOpts).toMap();
    const bool runner = QFileInfo(options.value(QLatin1String(kRunnerPathOption)).toString()).fileName() == runnerName();
    // Without our runner, or without the file that carries the address to
    // it, the hook gets a reference to nothing: yt-dlp then fails, where it
    // would otherwise hold the address on its command line.
    const QString file = runner ? writeReference(WebAddress::withoutYtdlPrefix(address)) : QString();
    if (file.isEmpty()) {
        qWarning().noquote() << "[MPV] 웹 주소를 yt-dlp에 넘기지 않음:"
                             << (runner ? "주소를 담을 파일을 만들지 못했습니다"
                                        : "quenlark-ytdl이 프로그램 폴더에 없습니다");
    }
    const QByteArray reference = WebAddress::kYtdlPrefix.latin1() + QByteArray(kReference) + QFile::encodeName(file);
    mpv_set_property_string(client, MpvProperty::StreamOpenFilename, reference.constData());
}

QString WebAddressHandOff::writeReference(const QString &address)
{
    const std::lock_guard<std::mutex> lock(folderMutex_);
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
