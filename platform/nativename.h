#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <string>
#include <string_view>
#include <vector>

class QFile;

// Names and parameters as the system hands them over: bytes, mostly UTF-8, but
// any bytes but NUL and "/" make a file name. A byte that is not part of valid
// UTF-8 travels as the lone surrogate U+DC80 + byte, so that a name decoded
// here and encoded again comes back byte for byte.
//
// Qt's own file classes (QFile, QFileInfo, QDir, QSaveFile, QTemporaryFile)
// cannot carry such a name: Qt 6 reads a name as UTF-8, a stray byte becoming
// U+FFFD, and writes a lone surrogate as "?" or U+FFFD, with no way to change
// that. So every call that takes a path goes through this folder, which hands
// the system the name's exact bytes; elsewhere a QFile only reads what
// openForReading has opened, and QDir serves for path strings alone.
namespace platform {

QString decodeNativeName(QByteArrayView bytes);
QByteArray encodeNativeName(const QString &name);

// The same for the code without Qt (the batch interpreter), which keeps
// names and messages in std::string.
QString decodeNativeString(std::string_view bytes);
std::string encodeNativeString(const QString &name);
QStringList decodeNativeStrings(const std::vector<std::string> &list);
std::vector<std::string> encodeNativeStrings(const QStringList &list);

// A path for a system call: its exact bytes, or nothing (which names no file)
// when it holds a NUL, at which the system would cut it short.
QByteArray nativePath(const QString &path);

// Opens path for reading by its exact bytes; false, with the system's reason
// in *reason, when it cannot be opened.
bool openForReading(QFile &file, const QString &path, QString *reason);

// Creates path (or empties the file there) and opens it for writing, unbuffered,
// by its exact bytes: for a file that must hold each write as soon as it is made.
bool openForWriting(QFile &file, const QString &path, QString *reason);

} // namespace platform
