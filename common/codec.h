#pragma once

#include <QByteArray>
#include <QString>

#include <array>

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

// Letter case on the bytes, as Qt's case-insensitive comparison folds it on
// the characters: two bytes are the same letter, case ignored, when the table
// gives both the same byte (the smallest of their kind). Searching bytes this
// way finds what searching the decoded text would.
const std::array<unsigned char, 256> &foldTable();

// The byte of the table that ch folds to; -1 when no byte of the code page is
// ch, case ignored (the long s "\u017F" is "s"; the Greek omega "\u03A9" is no
// byte's letter).
int foldedByteOf(QChar ch);

} // namespace cp1252
