#pragma once

// Small helpers shared by the benchmark programs: timing, medians and the one
// row format that scripts/bench turns into its table.

#include "benchrow.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace bench {

inline void row(const QString &label, const std::string &measured, const std::string &floor, double ratio,
                double target)
{
    row(label.toStdString(), measured, floor, ratio, target);
}

// Milliseconds that fn takes, median of reps runs; before (untimed) runs ahead of each.
inline double medianMs(int reps, const std::function<void()> &fn, const std::function<void()> &before = {})
{
    std::vector<double> times;
    for (int i = 0; i < reps; ++i) {
        if (before)
            before();
        QElapsedTimer t;
        t.start();
        fn();
        times.push_back(t.nsecsElapsed() / 1e6);
    }
    return median(times);
}

// Medians of several timed steps measured in turns within each run, the
// step that goes first changing from run to run, so that none is timed in a
// phase of its own or always right after another's work. before[i], when
// set, runs untimed ahead of steps[i].
inline std::vector<double> interleavedMs(int reps, const std::vector<std::function<void()>> &steps,
                                         const std::vector<std::function<void()>> &before = {})
{
    const size_t n = steps.size();
    std::vector<std::vector<double>> times(n);
    for (int i = 0; i < reps; ++i) {
        for (size_t k = 0; k < n; ++k) {
            const size_t s = (k + size_t(i)) % n;
            if (s < before.size() && before[s])
                before[s]();
            QElapsedTimer t;
            t.start();
            steps[s]();
            times[s].push_back(t.nsecsElapsed() / 1e6);
        }
    }
    std::vector<double> medians;
    for (auto &t : times)
        medians.push_back(median(t));
    return medians;
}

// piece again and again, cut at size bytes.
inline QByteArray repeated(const QByteArray &piece, qint64 size)
{
    QByteArray out;
    out.reserve(size + piece.size());
    while (out.size() < size)
        out += piece;
    out.truncate(size);
    return out;
}

// Index titles as an author might type them, about 20 bytes each.
inline QByteArray titles(int count)
{
    QByteArray out;
    out.reserve(count * 24);
    for (int i = 1; i <= count; ++i)
        out += "Topic number " + QByteArray::number(i) + " title\r\n";
    return out;
}

// Short titles, so that 400,000 of them stay within the viewer's index size.
inline QByteArray shortTitles(int count)
{
    QByteArray out;
    out.reserve(count * 14);
    for (int i = 1; i <= count; ++i)
        out += "Topic " + QByteArray::number(i) + "\r\n";
    return out;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    FILE *f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.constData(), 1, bytes.size(), f) == size_t(bytes.size());
    return std::fclose(f) == 0 && ok;
}

} // namespace bench
