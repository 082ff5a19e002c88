#include "AppUI/Desktop/QuitOnTerminationSignal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "Platform/Error.h"

namespace tolva {
namespace {

int writeEnd = -1;
struct sigaction previousAction;

void onTerminationSignal(int) {
    const char byte = 1;
    // Async-signal-safe; a full pipe already holds a pending quit.
    [[maybe_unused]] auto written = ::write(writeEnd, &byte, 1);
}

}  // namespace

QuitOnTerminationSignal::QuitOnTerminationSignal() {
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) throw Error("The quit signal pipe couldn't be created.");
    writeEnd = pipe_[1];
    notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [fd = pipe_[0]] {
        char bytes[16];
        while (::read(fd, bytes, sizeof bytes) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &previousAction);
}

QuitOnTerminationSignal::~QuitOnTerminationSignal() {
    ::sigaction(SIGTERM, &previousAction, nullptr);
    notifier_.reset();
    writeEnd = -1;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

}  // namespace tolva
