#pragma once

namespace platform {

// The system's default beep. Counted, so that tests can see it.
void beep();
int beepCount();

} // namespace platform
