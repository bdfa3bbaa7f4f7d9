#pragma once

// The GUI thread's stalls from the gaps between the ticks of a 1 ms timer:
// a gap less the 1 ms interval is a time the thread could not serve events.

#include <QtGlobal>

#include <algorithm>
#include <vector>

namespace bench {

struct GapStats
{
    std::vector<qint64> gapsNs;

    double maxStallMs() const
    {
        if (gapsNs.empty())
            return -1;
        return std::max(0.0, double(*std::max_element(gapsNs.begin(), gapsNs.end())) / 1e6 - 1.0);
    }

    double percentileStallMs(double p) const
    {
        if (gapsNs.empty())
            return -1;
        std::vector<qint64> sorted = gapsNs;
        std::sort(sorted.begin(), sorted.end());
        const size_t index = std::min(sorted.size() - 1, size_t(p * double(sorted.size())));
        return std::max(0.0, double(sorted[index]) / 1e6 - 1.0);
    }

    int countOver(double ms) const
    {
        return int(std::count_if(gapsNs.begin(), gapsNs.end(),
                                 [ms](qint64 g) { return double(g) / 1e6 - 1.0 > ms; }));
    }
};

} // namespace bench
