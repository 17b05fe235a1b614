#pragma once

// The one row format that scripts/bench turns into its table, and medians.
// Plain C++, so that programs without Qt can print rows too.

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

inline std::string fixed(double v, int decimals)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

inline std::string ms(double v)
{
    if (v >= 10000)
        return fixed(v / 1000, 1) + " s";
    return fixed(v, v < 10 ? 2 : 1) + " ms";
}

inline std::string mib(double kib)
{
    return fixed(kib / 1024.0, 1) + " MiB";
}

// One row of the table: label, measured, floor, ratio, target ratio, verdict.
// Tab-separated, prefixed so that the script can pick rows out of other output.
inline void row(const std::string &label, const std::string &measured, const std::string &floor, double ratio,
                double target)
{
    std::printf("ROW\t%s\t%s\t%s\t%.2f\t<= %.1f\t%s\n", label.c_str(), measured.c_str(), floor.c_str(), ratio,
                target, ratio <= target ? "pass" : "FAIL");
    std::fflush(stdout);
}

inline void unavailable(const std::string &label, const std::string &why)
{
    std::printf("ROW\t%s\tnot available\t-\t-\t-\t%s\n", label.c_str(), why.c_str());
    std::fflush(stdout);
}

} // namespace bench
