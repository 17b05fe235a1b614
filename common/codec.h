#pragma once

#include <QByteArray>
#include <QString>

// Windows-1252, the code page node files are written in. One table serves both
// directions; the five unassigned bytes map to the C1 controls of the same value,
// so every byte survives a read and a write unchanged.
namespace cp1252 {

QChar toUnicode(unsigned char byte);

// True when ch has a byte in the code page.
bool canEncode(QChar ch);

// The byte of ch in the code page, -1 when it has none.
int byteOf(QChar ch);

QString decode(const QByteArray &bytes);

// Characters without a byte become '?'; *lossless tells whether any did.
QByteArray encode(const QString &text, bool *lossless = nullptr);

// The text as it will be stored: every character (or surrogate pair) that the
// code page cannot hold replaced by '?'.
QString sanitize(const QString &text);

} // namespace cp1252
