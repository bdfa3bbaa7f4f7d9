/*
 * Tracks only the held flag: set on construction, cleared by release.
 */
#include "platform/TimerResolution.h"

TimerResolution::TimerResolution(int periodMs)
    : periodMs_(periodMs)
    , held_(true)
{
}

TimerResolution::~TimerResolution()
{
    release();
}

void TimerResolution::release()
{
    held_ = false;
}
