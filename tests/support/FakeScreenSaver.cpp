/*
 * A fake screen-saver service that hands out increasing cookies and keys every count by the
 * caller's unique bus name. Inhibit can hold its replies, and answerHeldCalls later sends them on
 * the connection stored by registerOn.
 */
#include "FakeScreenSaver.h"

namespace quenlark::test {

FakeScreenSaver::FakeScreenSaver(QObject *parent)
    : QObject(parent)
{
}

bool FakeScreenSaver::registerOn(QDBusConnection bus)
{
    bus_ = bus;
    return bus.registerObject(QStringLiteral("/org/freedesktop/ScreenSaver"), this,
                              QDBusConnection::ExportAllSlots)
           && bus.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
}

int FakeScreenSaver::activeFor(const QString &client) const
{
    int n = 0;
    for (const QString &holder : active_) {
        if (holder == client)
            ++n;
    }
    return n;
}

uint FakeScreenSaver::Inhibit(const QString &application, const QString &reason)
{
    // The sender's unique name tells apart test processes that share one bus.
    const QString client = message().service();
    ++inhibitCalls_[client];
    lastArguments_ = {application, reason};
    const uint cookie = nextCookie_++;
    active_.insert(cookie, client);
    if (holdAnswers_) {
        // With a delayed reply, Qt does not send the returned cookie. The cookie is stored with
        // the call and sent by answerHeldCalls.
        setDelayedReply(true);
        waiting_.append({message(), cookie});
    }
    return cookie;
}

void FakeScreenSaver::UnInhibit(uint cookie)
{
    const QString client = message().service();
    ++unInhibitCalls_[client];
    // An unknown cookie looks up an empty name and so also counts as stray. A cookie is removed
    // only when its own holder asks.
    if (active_.value(cookie) != client) {
        ++stray_;
        return;
    }
    active_.remove(cookie);
}

void FakeScreenSaver::answerHeldCalls()
{
    // The queue is emptied before sending, so each held call is answered once.
    const auto waiting = waiting_;
    waiting_.clear();
    for (const auto &[call, cookie] : waiting)
        bus_.send(call.createReply(QVariant::fromValue(cookie)));
}

} // namespace quenlark::test
