/*
 * Builds each length's Blackman table once under a shared lock and hands out pointers into a map
 * that never moves them.
 */
#include "analysis/BlackmanWindow.h"

#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace analysis
{

const double* BlackmanWindow::get (int length)
{
    static std::mutex mutex;
    static std::map<int, std::vector<double>> tables;   // node-based: tables never move

    std::lock_guard<std::mutex> lock (mutex);
    auto& table = tables[length];

    if (table.empty())
    {
        table.assign ((size_t) length, 0.0);
        const double twoPi = 6.283185307179586;

        // Stopping before L − 1 leaves the last value at the exact 0 set by assign.
        for (int n = 0; n < length - 1; ++n)
            table[(size_t) n] = 0.42 - 0.5 * std::cos (twoPi * n / (length - 1))
                                     + 0.08 * std::cos (2.0 * twoPi * n / (length - 1));
    }

    return table.data();
}

} // namespace analysis
