#pragma once

#include <QString>

namespace platform {

// True while another open of the file at path holds an exclusive flock on it
// (as fennick does on the app folder's batch lock while its batch runs). Only
// looks: the file is never created, and no lock is kept.
bool exclusivelyLocked(const QString &path);

} // namespace platform
