#pragma once

#include <algorithm>
#include <vector>

/** The middle of a set of timings: the figure the benchmarks report, as one slow run (another
    program waking up) moves it least. */
inline double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}
