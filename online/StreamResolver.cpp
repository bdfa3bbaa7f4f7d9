#include "online/StreamResolver.h"

#include "base/Redaction.h"
#include "engine/GuardedNetworkAccess.h"
#include "engine/NetworkErrorText.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSet>
#include <QtDebug>

struct StreamResolver::Job
{
    QUrl origin;  // where the credentials were given for
    QUrl current; // the address asked now
    HttpHeaders headers;
    QUrl droppedAt; // the first hop to another origin, where the headers stayed behind
    QSet<QUrl> visited;
    QByteArray head; // the file's first bytes, read while the headers are held
    int hops = 0;
    QPointer<QObject> context;
    Done done;
};

StreamResolver::StreamResolver(QObject *parent)
    : QObject(parent)
    , network_(new GuardedNetworkAccess(this))
{
}

StreamResolver::~StreamResolver() = default;

void StreamResolver::resolve(const QString &url, const HttpHeaders &headers, QObject *context, Done done)
{
    auto job = std::make_shared<Job>();
    job->origin = QUrl(url);
    job->current = job->origin;
    job->headers = headers;
    job->context = context;
    job->done = std::move(done);
    job->visited.insert(job->current);
    const QString scheme = job->current.scheme().toLower();
    if (!job->current.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // Nothing to resolve: answered as it is, after this call returns.
        QMetaObject::invokeMethod(this, [this, job, url, headers] { finish(job, {true, url, headers, {}}); },
                                  Qt::QueuedConnection);
        return;
    }
    ask(job);
}

void StreamResolver::ask(const std::shared_ptr<Job> &job)
{
    QNetworkRequest request(job->current);
    // Each hop is judged here, never by Qt's or libavformat's own following.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // With the headers, the file's first bytes say what it is; without
    // them nothing is read of it.
    const bool readsHead = !job->headers.isEmpty();
    request.setRawHeader("Range", readsHead ? QByteArrayLiteral("bytes=0-") + QByteArray::number(HeadBytes - 1)
                                            : QByteArrayLiteral("bytes=0-0"));
    request.setTransferTimeout(timing_.hopTimeoutMs);
    for (const HttpHeader &header : std::as_const(job->headers))
        request.setRawHeader(header.name.toLatin1(), header.value.toUtf8());
    QNetworkReply *reply = network_->get(request);
    auto answered = std::make_shared<bool>(false);
    const auto success = [reply] {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        return status >= 200 && status < 300;
    };
    // A server that ignores the range would send the whole file: its answer
    // is taken from the status line (and the first bytes), and the transfer
    // stopped there.
    const auto answer = [this, job, reply, answered] {
        *answered = true;
        onAnswer(job, reply);
        QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
    };
    connect(reply, &QNetworkReply::metaDataChanged, this, [answered, readsHead, success, answer] {
        if (!*answered && !readsHead && success())
            answer();
    });
    connect(reply, &QNetworkReply::readyRead, this, [job, reply, answered, readsHead, success, answer] {
        if (*answered || !readsHead || !success() || reply->bytesAvailable() < HeadBytes)
            return;
        job->head = reply->read(HeadBytes);
        answer();
    });
    connect(reply, &QNetworkReply::finished, this, [this, job, reply, answered, readsHead, success] {
        reply->deleteLater();
        if (*answered)
            return;
        *answered = true;
        if (readsHead && success())
            job->head = reply->read(HeadBytes); // a file shorter than the bytes asked for
        onAnswer(job, reply);
    });
}

void StreamResolver::onAnswer(const std::shared_ptr<Job> &job, QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 200 && status < 300) {
        if (job->droppedAt.isValid()) {
            qInfo().noquote() << "[Stream] 다른 서버로 넘어간 주소를 인증 정보 없이 엽니다:"
                              << redactAddress(job->current.toString());
        }
        Outcome found{true, job->current.toString(QUrl::FullyEncoded), job->headers, {}};
        found.namesAddresses = !job->headers.isEmpty() && namesAddresses(job->head);
        finish(job, found);
        return;
    }
    if (status >= 300 && status < 400) {
        const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        if (!target.isValid() || target.isEmpty()) {
            finish(job, {false, {}, {}, httpStatusText(status)});
            return;
        }
        const QUrl next = job->current.resolved(target);
        const QString scheme = next.scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
            finish(job, {false, {}, {}, refusedRedirectText(next)});
            return;
        }
        if (job->current.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
            && scheme != QLatin1String("https")) {
            finish(job, {false, {}, {}, insecureRedirectText()});
            return;
        }
        if (job->visited.contains(next) || ++job->hops > MaxHops) {
            finish(job, {false, {}, {}, redirectLoopText()});
            return;
        }
        job->visited.insert(next);
        if (!job->headers.isEmpty() && !GuardedNetworkAccess::sameOrigin(job->origin, next)) {
            // Another server: the credentials stay behind from here on.
            qInfo().noquote() << "[Stream] 다른 서버로 넘어가는 리디렉션: 인증 정보를 보내지 않음 →"
                              << networkPlaceText(next);
            job->headers.clear();
            job->droppedAt = next;
        }
        job->current = next;
        ask(job);
        return;
    }
    if ((status == 401 || status == 403) && job->droppedAt.isValid()) {
        // The other server wants what was given for the first one.
        finish(job, {false, {}, {}, refusedRedirectText(job->droppedAt)});
        return;
    }
    if (status == 401 || status == 403) {
        finish(job, {false, {}, {},
                     QStringLiteral("서버가 접근을 거부했습니다 (HTTP %1). 사용자명과 비밀번호나 로그인 상태를 확인하세요.")
                         .arg(status)});
        return;
    }
    finish(job, {false, {}, {}, networkErrorText(reply)});
}

bool StreamResolver::namesAddresses(const QByteArray &head)
{
    QByteArray text = head.left(HeadBytes);
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    text = text.trimmed();
    if (text.startsWith("# mpv EDL") || text.startsWith("edl://"))
        return true;
    if (text.left(10).toLower() == "[playlist]")
        return true;
    if (text.startsWith("#EXTM3U"))
        return !text.contains("#EXT-X-"); // an HLS list is libavformat's
    // A CUE sheet names the file its tracks are in, and the tracks.
    bool file = false;
    bool track = false;
    for (const QByteArray &line : text.split('\n')) {
        const QByteArray word = line.trimmed().split(' ').value(0).toUpper();
        file = file || word == "FILE";
        track = track || word == "TRACK";
    }
    return file && track;
}

void StreamResolver::finish(const std::shared_ptr<Job> &job, const Outcome &outcome)
{
    if (!outcome.ok)
        qWarning().noquote() << "[Stream] 열 수 없음:" << redactAddress(job->origin.toString()) << "-" << outcome.error;
    if (job->done && job->context)
        job->done(outcome);
    job->done = nullptr;
}
