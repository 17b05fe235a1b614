#pragma once

#include "platform/errorreport.h"

#include <QTest>

// Like QTEST_MAIN, but with the programs' own application object, so that an
// exception escaping a handler is reported as the programs report it.
#define FENNICK_TEST_MAIN(TestObject)                                                                              \
    int main(int argc, char *argv[])                                                                               \
    {                                                                                                              \
        platform::Application app(argc, argv);                                                                     \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                                   \
        TestObject tc;                                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                                      \
    }
