#pragma once

#include <QString>

// 1-based position of the count-th non-overlapping occurrence of sub in s; 0 when
// there are fewer, or when sub or s is empty. count < 1 gives 0.
int NPos(const QString &sub, const QString &s, int count);

// Position of the last non-overlapping occurrence of sub in s, 0 when none.
int LastPos(const QString &sub, const QString &s);
