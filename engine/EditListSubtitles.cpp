#include "engine/EditListSubtitles.h"

#include "base/DisplayText.h"
#include "base/FileNames.h"
#include "engine/EditList.h"
#include "engine/MpvNames.h"
#include "engine/MpvRead.h"
#include "engine/SubtitleBounds.h"
#include "engine/TextFileCodec.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QUrl>
#include <QtDebug>

#include <mpv/client.h>

#include <algorithm>
#include <optional>

namespace {

// After the long-address refusal, before the web-video hook and the shield
// that hides a long address from it.
constexpr int kPriority = MpvHookServer::kWebVideoHookPriority - 10;
// No protocol of this name: libmpv gives the entry up without opening it.
const char kRefusedList[] = "quenlark-refused://edit-list";
// How much of a named file tells an edit list or a text subtitle.
constexpr qint64 kHeadBytes = 64 * 1024;
const QByteArray kMemory("memory://");
const QByteArray kFileScheme("file://");

QMutex refusalsMutex;
QHash<QString, QString> refusals; // entry path -> reason

bool startsWithNoCase(QByteArrayView text, QByteArrayView prefix)
{
    return text.size() >= prefix.size() && text.first(prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

QString nameShown(const QString &name)
{
    return DisplayText::bounded(FileNames::shownName(name));
}

QString subtitleReason(const QString &why)
{
    return QStringLiteral("편집 목록의 자막을 불러올 수 없음: %1").arg(why);
}

// A file of at most `limit` bytes read whole; nothing when it is larger or
// unreadable.
std::optional<QByteArray> readWhole(const QString &path, qint64 limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.read(limit + 1);
    if (bytes.size() > limit || file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

QByteArray readHead(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(kHeadBytes) : QByteArray();
}

// Whether a file of that name that begins with `head` is a text subtitle
// libmpv would read as one: by its type, or, whatever its name, by a
// timed line of a subtitle format.
bool isTextSubtitle(const QString &path, const QByteArray &head)
{
    if (SubtitleBounds::isBinarySubtitle(head))
        return false;
    return SubtitleBounds::isSubtitleFile(path) || SubtitleBounds::notSubtitleReason(head).isEmpty();
}

// One reading of a list and the lists it names.
class Walk
{
public:
    QString reason; // set on the first refusal
    QStringList notices;
    QString listName; // what the cuts of data in the list itself are told under

    // `text` with what it names bounded; nothing when it stays as it was.
    // `folder`: the list file's own, against which its relative names are
    // read (empty for an "edl://" address, whose names libmpv reads as
    // given); a list file's text that changes has every relative name made
    // absolute, as it is then handed over as an address.
    std::optional<QByteArray> rewrite(QByteArrayView text, const QString &folder, int depth)
    {
        if (depth > EditListSubtitles::kMaxDepth) {
            refuse(QStringLiteral("편집 목록이 너무 깊이 겹쳐 있음"));
            return std::nullopt;
        }
        const std::optional<QList<EditList::Part>> parts = EditList::parts(text);
        if (!parts) {
            refuse(QStringLiteral("편집 목록을 읽을 수 없음"));
            return std::nullopt;
        }
        QList<std::pair<EditList::Part, QByteArray>> changed;
        QList<std::pair<EditList::Part, QByteArray>> absolute; // relative names, made absolute
        for (const EditList::Part &part : *parts) {
            std::optional<QByteArray> name = replacement(part.name, folder, depth);
            if (!reason.isEmpty())
                return std::nullopt;
            if (name)
                changed.append({part, *name});
            else if (!folder.isEmpty() && isRelative(part.name))
                absolute.append({part, FileNames::absolute(QString::fromUtf8(part.name), folder).toUtf8()});
        }
        if (changed.isEmpty())
            return std::nullopt;
        changed += absolute;
        std::sort(changed.begin(), changed.end(), [](const auto &a, const auto &b) { return a.first.at < b.first.at; });
        // A part both named and placed first is one span, listed twice.
        changed.erase(std::unique(changed.begin(), changed.end(),
                                  [](const auto &a, const auto &b) { return a.first.at == b.first.at; }),
                      changed.end());
        return EditList::replaced(text, changed);
    }

private:
    // What a file, list or data libmpv is to open stands for: its new name
    // when it changed, nothing when it stays as it is.
    std::optional<QByteArray> replacement(const QByteArray &name, const QString &folder, int depth)
    {
        if (startsWithNoCase(name, EditList::kScheme)) {
            const std::optional<QByteArray> inner = rewrite(QByteArrayView(name).sliced(EditList::kScheme.size()), {},
                                                            depth + 1);
            return inner ? std::optional(EditList::kScheme.toByteArray() + *inner) : std::nullopt;
        }
        if (startsWithNoCase(name, kMemory))
            return boundedData(QByteArrayView(name).sliced(kMemory.size()));
        QString path;
        if (startsWithNoCase(name, kFileScheme)) {
            path = QUrl(QString::fromUtf8(name)).toLocalFile();
        } else if (FileNames::hasScheme(QString::fromUtf8(name.left(64)))) {
            // Read only when libmpv reads it: nothing can be bounded ahead.
            if (SubtitleBounds::isSubtitleFile(QString::fromUtf8(name)))
                refuse(subtitleReason(SubtitleBounds::addressReason(QString::fromUtf8(name))));
            return std::nullopt;
        } else {
            path = folder.isEmpty() ? QString::fromUtf8(name) : FileNames::absolute(QString::fromUtf8(name), folder);
        }
        return boundedFile(path, depth);
    }

    std::optional<QByteArray> boundedFile(const QString &path, int depth)
    {
        const QFileInfo info(path);
        if (!info.exists() || info.isDir())
            return std::nullopt; // libmpv finds nothing there to open
        if (!info.isFile()) {
            // A pipe or a device would hold the load, and could feed it anything.
            refuse(QStringLiteral("편집 목록이 일반 파일이 아닌 것을 가리킴: %1").arg(nameShown(path)));
            return std::nullopt;
        }
        const QString absolute = info.absoluteFilePath();
        if (const auto known = seen_.constFind(absolute); known != seen_.constEnd())
            return *known;
        std::optional<QByteArray> result;
        const QByteArray head = readHead(absolute);
        if (EditList::isEditListFile(head)) {
            const std::optional<QByteArray> text = readWhole(absolute, SubtitleBounds::kMaxFileBytes);
            if (!text) {
                refuse(QStringLiteral("편집 목록 파일을 읽을 수 없음: %1").arg(nameShown(path)));
                return std::nullopt;
            }
            const std::optional<QByteArray> inner = rewrite(*text, info.absolutePath(), depth + 1);
            if (inner)
                result = EditList::kScheme.toByteArray() + *inner;
        } else if (isTextSubtitle(absolute, head)) {
            const SubtitleBounds::Prepared prepared = SubtitleBounds::prepare(absolute);
            switch (prepared.verdict) {
            case SubtitleBounds::Prepared::Verdict::Refused:
                refuse(subtitleReason(prepared.reason));
                return std::nullopt;
            case SubtitleBounds::Prepared::Verdict::Bounded:
                if (prepared.changes.any())
                    notices.append(SubtitleBounds::cutNotice(absolute, prepared.changes));
                result = prepared.path.toUtf8();
                break;
            case SubtitleBounds::Prepared::Verdict::AsIs:
                break;
            }
        }
        seen_.insert(absolute, result);
        return result;
    }

    // Data given in the list itself ("memory://..."), bounded as a file would be.
    std::optional<QByteArray> boundedData(QByteArrayView data)
    {
        if (SubtitleBounds::isBinarySubtitle(data.first(std::min<qsizetype>(data.size(), 16)).toByteArray()))
            return std::nullopt;
        if (data.size() > SubtitleBounds::kMaxFileBytes) {
            refuse(subtitleReason(QStringLiteral("목록 안의 자막이 너무 큼")));
            return std::nullopt;
        }
        const SubtitleBounds::Bounded bounded =
            SubtitleBounds::bound(TextFileCodec::decode(data.toByteArray()).text, QString());
        if (!bounded.changes.any())
            return std::nullopt;
        notices.append(SubtitleBounds::cutNotice(listName, bounded.changes));
        return kMemory + bounded.text.toUtf8();
    }

    static bool isRelative(const QByteArray &name)
    {
        return !name.startsWith('/') && !FileNames::hasScheme(QString::fromUtf8(name.left(64)));
    }

    void refuse(const QString &why)
    {
        if (reason.isEmpty())
            reason = why;
    }

    QHash<QString, std::optional<QByteArray>> seen_; // a file named again is read once
};

// The edit list file `address` names, as a local path; empty when it names none.
QString editListFile(const QByteArray &address)
{
    QString path;
    if (startsWithNoCase(address, kFileScheme))
        path = QUrl(QString::fromUtf8(address)).toLocalFile();
    else if (!address.isEmpty() && address.size() < 65536 && !FileNames::hasScheme(QString::fromUtf8(address.left(64))))
        path = QString::fromUtf8(address);
    // Only a regular file is opened: a pipe would hold the load.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && EditList::isEditListFile(file.read(EditList::kFileHeader.size() + 2))
               ? QFileInfo(path).absoluteFilePath()
               : QString();
}

} // namespace

EditListSubtitles::EditListSubtitles(Notice notice)
    : notice_(std::move(notice))
    , server_("edit-list-subtitles", "on_load", kPriority, [this](mpv_handle *client) { onLoad(client); })
{
}

bool EditListSubtitles::start(mpv_handle *core)
{
    return server_.start(core);
}

void EditListSubtitles::stop()
{
    server_.stop();
}

EditListSubtitles::Checked EditListSubtitles::check(const QByteArray &address)
{
    Checked checked;
    Walk walk;
    std::optional<QByteArray> rewritten;
    if (startsWithNoCase(address, EditList::kScheme)) {
        walk.listName = QStringLiteral("편집 목록");
        rewritten = walk.rewrite(QByteArrayView(address).sliced(EditList::kScheme.size()), {}, 0);
    } else {
        const QString file = editListFile(address);
        if (file.isEmpty())
            return checked;
        walk.listName = file;
        const std::optional<QByteArray> text = readWhole(file, SubtitleBounds::kMaxFileBytes);
        if (!text)
            walk.reason = QStringLiteral("편집 목록 파일을 읽을 수 없음: %1").arg(nameShown(file));
        else
            rewritten = walk.rewrite(*text, QFileInfo(file).absolutePath(), 0);
    }
    if (!walk.reason.isEmpty()) {
        checked.verdict = Checked::Verdict::Refused;
        checked.reason = walk.reason;
        return checked;
    }
    checked.notices = walk.notices;
    checked.verdict = rewritten ? Checked::Verdict::Bounded : Checked::Verdict::AsIs;
    if (rewritten)
        checked.address = EditList::kScheme.toByteArray() + *rewritten;
    return checked;
}

QString EditListSubtitles::takeRefusal(const QString &path)
{
    const QMutexLocker lock(&refusalsMutex);
    return refusals.take(path);
}

void EditListSubtitles::onLoad(mpv_handle *client)
{
    char *raw = mpv_get_property_string(client, MpvProperty::StreamOpenFilename);
    if (!raw)
        return;
    const QByteArray address(raw);
    mpv_free(raw);
    const Checked checked = check(address);
    switch (checked.verdict) {
    case Checked::Verdict::NotAList:
    case Checked::Verdict::AsIs:
        return;
    case Checked::Verdict::Refused: {
        qWarning().noquote() << "[Subtitle]" << checked.reason;
        {
            const QMutexLocker lock(&refusalsMutex);
            refusals.insert(mpvReadString(client, MpvProperty::Path), checked.reason);
        }
        mpv_set_property_string(client, MpvProperty::StreamOpenFilename, kRefusedList);
        return;
    }
    case Checked::Verdict::Bounded:
        mpv_set_property_string(client, MpvProperty::StreamOpenFilename, checked.address.constData());
        for (const QString &message : checked.notices) {
            qInfo().noquote() << "[Subtitle] 편집 목록의 자막을 줄인 사본으로 불러옴";
            if (notice_)
                notice_(message);
        }
        return;
    }
}
