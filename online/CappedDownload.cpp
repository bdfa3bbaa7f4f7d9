#include "online/CappedDownload.h"

#include "base/SerialWorker.h"
#include "engine/NetworkErrorText.h"
#include "engine/StagedOutput.h"

#include <QFutureWatcher>
#include <QNetworkReply>
#include <QFile>
#include <QThreadPool>
#include <QtConcurrent>
#include <QtDebug>

namespace {

// One thread for every download of the process: the pieces of one file are
// written in the order they arrived.
QThreadPool *writer()
{
    static SerialWorker pool;
    return &pool;
}

} // namespace

// Touched by the worker thread only, once created.
struct CappedDownload::Target
{
    QString path;
    std::unique_ptr<StagedOutput> staged;
    QFile file;
    bool ok = true;
};

CappedDownload::CappedDownload(QNetworkReply *reply, const QString &path, qint64 limit, QObject *parent)
    : QObject(parent)
    , reply_(reply)
    , target_(std::make_shared<Target>())
    , limit_(limit)
{
    target_->path = path;
    (void)QtConcurrent::run(writer(), [target = target_] {
        target->staged = std::make_unique<StagedOutput>(target->path);
        target->ok = target->staged->create();
        if (target->ok) {
            target->file.setFileName(target->staged->path());
            target->ok = target->file.open(QIODevice::WriteOnly);
        }
    });
    // A server that names its size says at once whether it is too large.
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] {
        const qint64 announced = reply_ ? reply_->header(QNetworkRequest::ContentLengthHeader).toLongLong() : 0;
        if (announced > limit_)
            refuse();
    });
    connect(reply, &QIODevice::readyRead, this, &CappedDownload::takeData);
    connect(reply, &QNetworkReply::finished, this, &CappedDownload::onReplyFinished);
}

CappedDownload::~CappedDownload() = default;

void CappedDownload::takeData()
{
    if (!reply_ || tooLarge_ || !reply_->isOpen())
        return; // nothing more to take from a reply that was stopped
    const QByteArray piece = reply_->readAll();
    received_ += piece.size();
    if (received_ > limit_) {
        refuse();
        return;
    }
    if (piece.isEmpty())
        return;
    (void)QtConcurrent::run(writer(), [target = target_, piece] {
        if (target->ok)
            target->ok = target->file.write(piece) == piece.size();
    });
}

void CappedDownload::refuse()
{
    if (tooLarge_)
        return;
    tooLarge_ = true;
    qWarning().noquote() << "[Download] 크기 한도를 넘어 받기를 멈춤:" << limit_ << "바이트";
    if (reply_)
        reply_->abort(); // finishes the reply
}

void CappedDownload::onReplyFinished()
{
    if (done_ || !reply_)
        return;
    done_ = true;
    // The manager stops a reply past the limit its request names too.
    tooLarge_ = tooLarge_ || GuardedNetworkAccess::endedTooLarge(reply_);
    if (!tooLarge_)
        takeData(); // what arrived with the end
    const bool failed = tooLarge_ || reply_->error() != QNetworkReply::NoError;
    const Outcome failure = tooLarge_ ? Outcome::TooLarge : Outcome::NetworkError;
    const QString errorText = !tooLarge_ && failed ? networkErrorText(reply_) : QString();

    struct Written
    {
        QString saved;
        QString refusal; // the check's answer
    };
    auto *watcher = new QFutureWatcher<Written>(this);
    connect(watcher, &QFutureWatcher<Written>::finished, this, [this, watcher, failed, failure, errorText] {
        watcher->deleteLater();
        const Written written = watcher->result();
        if (failed)
            deliver(failure, errorText);
        else if (!written.refusal.isEmpty())
            deliver(Outcome::Refused, written.refusal);
        else
            deliver(written.saved.isEmpty() ? Outcome::NotWritten : Outcome::Saved, {}, written.saved);
    });
    watcher->setFuture(QtConcurrent::run(writer(), [target = target_, failed, check = check_, limit = limit_] {
        // Committed whole under a name no file has, or dropped with its
        // temporary file.
        Written written;
        if (target->file.isOpen()) {
            target->file.close();
            target->ok = target->ok && target->file.error() == QFileDevice::NoError;
        }
        if (!failed && target->ok && check) {
            QFile body(target->staged->path());
            written.refusal = body.open(QIODevice::ReadOnly) ? check(body.read(limit)) : QString();
            target->ok = body.error() == QFileDevice::NoError;
        }
        if (!failed && target->ok && written.refusal.isEmpty() && target->staged->commitUnderFreeName())
            written.saved = target->staged->target();
        target->staged.reset();
        return written;
    }));
}

void CappedDownload::deliver(Outcome outcome, const QString &errorText, const QString &savedPath)
{
    Q_EMIT finished(outcome, errorText, savedPath);
}
