#include "engine/PlaylistFeed.h"

void PlaylistFeed::append(const QStringList &args)
{
    waiting_.enqueue(args);
    sendWaiting();
}

void PlaylistFeed::sendWaiting()
{
    while (!waiting_.isEmpty() && unanswered_ < MaxUnanswered) {
        const Sent sent = send_(waiting_.head(), [this] {
            --unanswered_;
            sendWaiting();
        });
        if (sent == Sent::Busy)
            return; // kept, in its place, for the next try
        waiting_.dequeue();
        if (sent == Sent::Awaiting)
            ++unanswered_;
    }
}
