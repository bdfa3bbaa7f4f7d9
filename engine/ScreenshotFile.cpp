#include "engine/ScreenshotFile.h"

#include "base/FileNames.h"
#include "engine/MpvCore.h"
#include "engine/MpvNames.h"
#include "engine/StagedOutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QtDebug>

#include <memory>

namespace {

// Room for the rest of the name within the 255 bytes a file name may have.
constexpr qsizetype kMaxMediaNameChars = 80;

// libmpv calls a screenshot saved even when the disk took only part of it
// (a full disk): the picture must end as its format ends.
bool endsWhole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < 12)
        return false;
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png")) {
        // The image-end chunk and its fixed checksum close every PNG.
        file.seek(file.size() - 8);
        return file.read(8) == QByteArray("IEND\xAE\x42\x60\x82", 8);
    }
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg")) {
        file.seek(file.size() - 2);
        return file.read(2) == QByteArray("\xFF\xD9", 2); // end-of-image marker
    }
    if (suffix == QLatin1String("webp")) {
        // RIFF: the size after the first eight bytes is written in front.
        const QByteArray head = file.read(8);
        const quint32 size = quint8(head[4]) | quint8(head[5]) << 8 | quint8(head[6]) << 16 | quint32(quint8(head[7])) << 24;
        return head.startsWith("RIFF") && qint64(size) + 8 == file.size();
    }
    return true; // a format without a known ending: written is written
}

} // namespace

QString ScreenshotFile::nextPath(const QString &folder, const QString &media, double seconds, const QString &format)
{
    // %F: the media's file name without its extension (an address's last
    // segment, never its query); %p: the time as HH:MM:SS.
    QString name = QFileInfo(FileNames::shownName(media)).completeBaseName().left(kMaxMediaNameChars);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.replace(QLatin1Char('\\'), QLatin1Char('_'));
    const qint64 whole = seconds > 0 ? qint64(seconds) : 0;
    const QString time = QStringLiteral("%1:%2:%3")
                             .arg(whole / 3600, 2, 10, QLatin1Char('0'))
                             .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
                             .arg(whole % 60, 2, 10, QLatin1Char('0'));
    QString suffix = format.toLower();
    if (suffix == QLatin1String("jpeg"))
        suffix = QStringLiteral("jpg");
    const QDir dir(folder);
    QString path;
    for (int n = 1;; ++n) {
        path = dir.filePath(QStringLiteral("Quenlark_") + name + QLatin1Char('_') + time + QLatin1Char('_')
                            + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0')) + QLatin1Char('.') + suffix);
        if (!QFileInfo::exists(path))
            return path;
    }
}

void ScreenshotFile::save(MpvCore *core, const QString &folder, const QString &media, double seconds,
                          const QString &format, QObject *context, std::function<void(const QString &)> done)
{
    QPointer<QObject> guard(context);
    const auto answer = [guard, done](const QString &file) {
        if (guard)
            done(file);
    };
    if (!core) {
        QMetaObject::invokeMethod(context, [answer] { answer({}); }, Qt::QueuedConnection);
        return;
    }
    // A first screenshot may come before the pictures folder exists.
    QDir().mkpath(folder);
    auto staged = std::make_shared<StagedOutput>(nextPath(folder, media, seconds, format));
    if (!staged->create()) {
        qWarning().noquote() << "[Screenshot] cannot write in" << folder << ":" << staged->errorString();
        QMetaObject::invokeMethod(context, [answer] { answer({}); }, Qt::QueuedConnection);
        return;
    }
    // libmpv picks the picture format from the name's suffix, which the
    // temporary file shares with the target.
    core->commandAsync({MpvCommand::ScreenshotToFile, staged->path(), QStringLiteral("video")},
                       [staged, answer](bool saved) {
                           if (!saved || !endsWhole(staged->path()) || !staged->commitIfAbsent()) {
                               staged->discard();
                               answer({});
                               return;
                           }
                           answer(staged->target());
                       });
}
