#include "platform/FreedMemory.h"

#include <QCoreApplication>
#include <QTimer>
#include <malloc.h>

namespace pemmo {

void useFewMemoryArenas() {
    ::mallopt(M_ARENA_MAX, 2);
}

void handBackFreedMemory() {
    ::malloc_trim(0);
}

void handBackFreedMemorySoon() {
    // One timer for the program, made on first use and owned by the application object.
    static QTimer* timer = nullptr;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(kFreedMemoryDelay);
        QObject::connect(timer, &QTimer::timeout, &handBackFreedMemory);
        QObject::connect(timer, &QObject::destroyed, [] { timer = nullptr; });
    }
    timer->start();
}

} // namespace pemmo
