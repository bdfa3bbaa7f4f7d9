#pragma once

#include "base/HttpHeaders.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// Finds where an address that needs credentials (a WebDAV file, a Google
// Drive stream) really leads before libmpv opens it. libavformat would follow
// a server's redirects on its own and send the credential headers to
// whatever host they name; this client follows them itself instead, with the
// rule of GuardedNetworkAccess:
// - a hop on the same origin (scheme, host, port) keeps the headers;
// - a hop to another origin drops them, for good: the target is asked
//   without them, and if it answers, it is a pre-signed address that needs
//   none and plays without them; if it wants them (401/403), the file is
//   refused with a Korean message;
// - https never leads to anything but https, and a loop or more than MaxHops
//   hops ends the search with a message.
// Each hop is a ranged GET whose body is not read, except the first bytes
// of the file itself while the headers are still held: they tell a list of
// further addresses that libmpv's own readers would refuse without a word
// (see namesAddresses). The final address goes to libmpv with the headers
// only while they are still held, and libmpv is told to follow no redirect
// of its own for it (see HttpHeaderFields::loadOption). All asynchronous,
// on the GUI thread.
class StreamResolver : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxHops = 10;
    // How much of a file with credentials is read to tell what it is.
    static constexpr int HeadBytes = 512;

    struct Outcome
    {
        bool ok = false;
        QString url;         // the address libmpv opens
        HttpHeaders headers; // what it sends: the given headers, or none
        QString error;       // Korean, for the user, when !ok
        // The file, still asked for with the headers, begins as a list that
        // libmpv's own readers open (an M3U that is no HLS stream, an EDL, a
        // CUE sheet, a PLS list): with the headers they would open none of
        // the addresses it names, and say only that the format is unknown.
        bool namesAddresses = false;
    };
    using Done = std::function<void(const Outcome &)>;

    // Shipped limits; tests set shorter ones.
    struct Timing
    {
        int hopTimeoutMs = 30000; // a server that does not answer one hop
    };

    explicit StreamResolver(QObject *parent = nullptr);
    ~StreamResolver() override;

    void setTiming(const Timing &timing) { timing_ = timing; }

    // Answers through done (never before this call returns); nothing is
    // answered when `context` is destroyed first.
    void resolve(const QString &url, const HttpHeaders &headers, QObject *context, Done done);

    // Whether a file's first bytes are those of such a list (see
    // Outcome::namesAddresses). HLS lists and DASH manifests are not among
    // them: libavformat reads those and says why it opens nothing.
    static bool namesAddresses(const QByteArray &head);

private:
    struct Job;
    void ask(const std::shared_ptr<Job> &job);
    void onAnswer(const std::shared_ptr<Job> &job, QNetworkReply *reply);
    void finish(const std::shared_ptr<Job> &job, const Outcome &outcome);

    QNetworkAccessManager *network_ = nullptr;
    Timing timing_;
};
