#pragma once

#include <QList>

// The values a control has written to an engine property whose change
// reports have not come back yet. A control that shows the engine's value
// (one source for a setting several views change) must not be moved back by
// the report of its own earlier write while the user goes on changing it; a
// report of any other value is someone else's change (another view, the next
// file's reset) and is shown.
class PendingEcho
{
public:
    void sent(int value)
    {
        pending_.append(value);
        // libmpv may fold several changes into one report: the oldest go.
        if (pending_.size() > 32)
            pending_.removeFirst();
    }

    // True when `reported` is one of the values sent (that one and the ones
    // sent before it have then come back).
    bool isOwnReport(int reported)
    {
        const qsizetype at = pending_.indexOf(reported);
        if (at < 0) {
            pending_.clear();
            return false;
        }
        pending_.remove(0, at + 1);
        return true;
    }

private:
    QList<int> pending_;
};
