#pragma once
// Turns SIGTERM (the polite request of a newer copy, or of the session ending) into a clean quit of
// the Qt event loop, so the model and the library close as on the Quit command. The handler only
// writes one byte to a pipe; the quit itself runs on the GUI thread.
#include <memory>

class QSocketNotifier;

namespace tolva {

class QuitOnTerminationSignal {
public:
    // Installs the handler; requires a QCoreApplication. One instance per process.
    QuitOnTerminationSignal();
    // Restores the previous handling of SIGTERM.
    ~QuitOnTerminationSignal();
    QuitOnTerminationSignal(const QuitOnTerminationSignal&) = delete;
    QuitOnTerminationSignal& operator=(const QuitOnTerminationSignal&) = delete;

private:
    int pipe_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace tolva
