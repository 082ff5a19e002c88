#include "AppUI/Library/BackgroundTasks.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>
#include <algorithm>

namespace tolva {
namespace {

constexpr int kWaitingWorkers = 2;

}  // namespace

ThreadPoolTasks::ThreadPoolTasks() : pool_(std::make_unique<QThreadPool>()) {
    // Some work waits most of its time (a tool's output, the messages API): a few threads more than
    // cores keep it from holding up the library's reads.
    pool_->setMaxThreadCount(std::max(QThread::idealThreadCount(), 2) + kWaitingWorkers);
}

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
