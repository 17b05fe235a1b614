/*
 * Sounds the beep through Qt and counts each call.
 */
#include "platform/beep.h"

#include <QApplication>

namespace platform {
namespace {
int g_beeps = 0;
}

void beep()
{
    ++g_beeps;
    QApplication::beep();
}

int beepCount()
{
    return g_beeps;
}

} // namespace platform
