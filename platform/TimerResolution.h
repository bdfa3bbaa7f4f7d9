#pragma once

// Holds a finer system timer resolution for the life of the process and gives
// it back exactly once. Linux timers need no such request, so raising and
// releasing are no-ops here; the holder only keeps track of its state so the
// start-up code reads the same on every platform.
class TimerResolution
{
public:
    explicit TimerResolution(int periodMs = 1);
    ~TimerResolution();

    TimerResolution(const TimerResolution &) = delete;
    TimerResolution &operator=(const TimerResolution &) = delete;

    // Gives the resolution back; later calls do nothing.
    void release();
    bool isHeld() const { return held_; }
    int periodMs() const { return periodMs_; }

private:
    int periodMs_;
    bool held_ = false;
};
