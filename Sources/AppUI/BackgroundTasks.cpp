#include "AppUI/BackgroundTasks.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

namespace tolva {

ThreadPoolTasks::ThreadPoolTasks() : pool_(std::make_unique<QThreadPool>()) {}

ThreadPoolTasks::~ThreadPoolTasks() { pool_->waitForDone(); }

void ThreadPoolTasks::run(QObject* context, std::function<void()> work, std::function<void()> done) {
    // The guard is made and read on the GUI thread only; the worker merely carries it.
    QPointer<QObject> guard(context);
    pool_->start([guard, work = std::move(work), done = std::move(done)]() mutable {
        work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, done = std::move(done)] {
                if (guard) done();
            },
            Qt::QueuedConnection);
    });
}

}  // namespace tolva
