#pragma once

#include <QThreadPool>

// A worker thread of its own for one kind of task: what is given to it runs
// off the GUI thread, one task at a time, in the order given. Kept for the
// life of the process (a static of its user).
class SerialWorker : public QThreadPool
{
public:
    SerialWorker()
    {
        setMaxThreadCount(1);
        setExpiryTimeout(-1);
    }
};
