#pragma once

#include <QObject>
#include <QTimer>

#include <utility>

// Runs `step` in a later turn of the event loop, after the timers that are
// due by then: for work split over turns (a long list filled a part at a
// time, pages built one by one). A queued call (QTimer::singleShot with no
// delay, QMetaObject::invokeMethod) runs ahead of every timer, so a chain of
// them would hold each timer of the window (its clocks, its animations, its
// notices) until the chain ended. Nothing runs once `context` is gone.
template<typename Step>
void runNextTurn(QObject *context, Step step)
{
    auto *timer = new QTimer(context);
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, context, [timer, step = std::move(step)]() mutable {
        timer->deleteLater();
        step();
    });
    timer->start(0);
}
