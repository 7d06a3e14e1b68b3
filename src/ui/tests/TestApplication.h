// The one widget application the ui tests share.
#pragma once

#include <QApplication>
#include <QCoreApplication>

namespace pivora::testing {

inline void ensureTestApplication() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: tearing the application down among the process's exit handlers crashes in
    // Qt's input-device registry once a pointer device has been made.
    new QApplication(argc, argv);
}

}  // namespace pivora::testing
