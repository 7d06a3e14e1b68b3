// Whether the caller runs on the thread of the application's event loop (the main queue). Kept in
// its own file so that Qt's keyword macros stay out of the state's other sources.
#include <QCoreApplication>
#include <QThread>

namespace pivora {

bool stateIsOnMainThread() {
    auto* app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

}  // namespace pivora
