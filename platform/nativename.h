#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

class QFile;

// Names and parameters as the system hands them over: bytes, mostly UTF-8, but
// any bytes but NUL and "/" make a file name. A byte that is not part of valid
// UTF-8 travels as the lone surrogate U+DC80 + byte, so that a name decoded
// here and encoded again comes back byte for byte.
namespace platform {

QString decodeNativeName(QByteArrayView bytes);
QByteArray encodeNativeName(const QString &name);

// Opens path for reading by its exact bytes; false, with the system's reason
// in *reason, when it cannot be opened.
bool openForReading(QFile &file, const QString &path, QString *reason);

} // namespace platform
