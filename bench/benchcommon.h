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
