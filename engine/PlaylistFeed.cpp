#include "engine/PlaylistFeed.h"

void PlaylistFeed::append(const QStringList &args, std::function<void()> sent)
{
    waiting_.enqueue({args, std::move(sent)});
    sendWaiting();
}

void PlaylistFeed::sendWaiting()
{
    while (!waiting_.isEmpty() && unanswered_ < MaxUnanswered) {
        // An answer only makes room: the next appends go when the owner
        // calls sendWaiting() again, once it has read the events at hand.
        // Sent from within the answer, they would be answered while the
        // owner still reads, and it would read on until the last of a list
        // of any length had gone, holding its thread.
        const Sent sent = send_(waiting_.head().args, [this] { --unanswered_; });
        if (sent == Sent::Busy)
            return; // kept, in its place, for the next try
        const Item item = waiting_.dequeue();
        if (sent == Sent::Awaiting)
            ++unanswered_;
        if (item.sent)
            item.sent();
    }
}
