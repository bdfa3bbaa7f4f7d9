#pragma once

#include <QQueue>
#include <QStringList>

#include <functional>

// Appends to libmpv's playlist (and moves within it, in their order among
// the appends, and what must come after them), handed over a bounded number
// at a time. Each
// asynchronous request's answer is an event in the handle's queue, which
// holds 1,000 in libmpv 0.35: the appends of a queue of thousands asked for
// at once fill it before the GUI thread drains it, and libmpv drops the
// events that come meanwhile (a file loaded, playback begun). The next ones
// go out, in the order asked, each time the owner has read the answers at
// hand and calls sendWaiting().
class PlaylistFeed
{
public:
    // Appends unanswered at a time: with the engine's other requests, well
    // below what libmpv's queue holds.
    static constexpr int MaxUnanswered = 50;

    // What became of a command handed to libmpv.
    enum class Sent {
        Awaiting, // taken: `answered` is called once its answer has come
        Refused,  // refused for good (its answer is not awaited)
        Busy,     // libmpv's queue is full: to be tried again
    };
    using Send = std::function<Sent(const QStringList &args, std::function<void()> answered)>;

    explicit PlaylistFeed(Send send) : send_(std::move(send)) {}

    // Queues one append command; it goes out at once while few are unanswered.
    // `sent`, when given, is called once it has been handed to libmpv (or
    // refused): a request made then reaches libmpv after it.
    void append(const QStringList &args, std::function<void()> sent = {});
    // Drops the appends not handed over yet: a load that replaces the
    // playlist makes them void (those handed over before it are carried out
    // before it, as libmpv runs requests in order).
    void dropWaiting() { waiting_.clear(); }
    // Forgets everything, the answers awaited too: the handle has gone.
    void clear()
    {
        waiting_.clear();
        unanswered_ = 0;
    }
    // Hands over what may go now: after the answers at hand have been read,
    // or once libmpv, whose queue was full, has been drained.
    void sendWaiting();
    qsizetype waiting() const { return waiting_.size(); }

private:
    struct Item
    {
        QStringList args;
        std::function<void()> sent;
    };
    Send send_;
    QQueue<Item> waiting_;
    int unanswered_ = 0;
};
