#include "engine/PlaylistFeed.h"

void PlaylistFeed::append(const QStringList &args, std::function<void()> sent)
{
    waiting_.enqueue({args, std::move(sent)});
    sendWaiting();
}

void PlaylistFeed::sendWaiting()
{
    while (!waiting_.isEmpty() && unanswered_ < MaxUnanswered) {
        const Sent sent = send_(waiting_.head().args, [this] {
            --unanswered_;
            sendWaiting();
        });
        if (sent == Sent::Busy)
            return; // kept, in its place, for the next try
        const Item item = waiting_.dequeue();
        if (sent == Sent::Awaiting)
            ++unanswered_;
        if (item.sent)
            item.sent();
    }
}
