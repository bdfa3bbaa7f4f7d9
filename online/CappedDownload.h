#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QNetworkReply;

// Streams the body of one reply into a new file, as it arrives, through a
// temporary file beside the target that takes its name only when the whole
// body is in. A file already at the target is never replaced: the body goes
// to the first free numbered name instead (OutputFiles::numberedName). The
// writing happens on a worker thread, never on the GUI thread, and at most
// `limit` bytes are taken: a reply that says or turns out to be larger is
// stopped and its partial file removed. Either way, by the
// time finished() arrives nothing is left on disk but a complete file.
class CappedDownload : public QObject
{
    Q_OBJECT

public:
    enum class Outcome {
        Saved,        // the whole body is at savedPath
        TooLarge,     // over the limit: stopped, nothing written
        NetworkError, // the transfer failed (see errorText)
        NotWritten,   // the file could not be written
        Refused,      // the check found it is not what was asked for (see errorText): nothing written
    };
    Q_ENUM(Outcome)

    // Watches `reply` from now on (connect before its first data arrives);
    // the reply stays its creator's to release.
    CappedDownload(QNetworkReply *reply, const QString &path, qint64 limit, QObject *parent = nullptr);
    ~CappedDownload() override;

    // Looks at the whole body (the bytes of the file not yet committed) on
    // the worker thread before it takes its name: a non-empty answer, in
    // Korean, refuses it. Set before the reply ends.
    using Check = std::function<QString(const QByteArray &body)>;
    void setCheck(Check check) { check_ = std::move(check); }

Q_SIGNALS:
    // errorText: the network failure in Korean for NetworkError, the
    // check's answer for Refused, else empty;
    // savedPath: where the file went, for Saved.
    void finished(CappedDownload::Outcome outcome, const QString &errorText, const QString &savedPath);

private:
    struct Target;
    void takeData();
    void refuse();
    void onReplyFinished();
    void deliver(Outcome outcome, const QString &errorText, const QString &savedPath = {});

    QPointer<QNetworkReply> reply_;
    std::shared_ptr<Target> target_;
    Check check_;
    qint64 limit_ = 0;
    qint64 received_ = 0;
    bool tooLarge_ = false;
    bool done_ = false;
};
