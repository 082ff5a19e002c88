#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QTimer>

#include "AppUI/Desktop/QuitOnTerminationSignal.h"

namespace tolva {
namespace {

// SIGTERM ends the event loop the ordinary way, so everything after exec() (the model, the
// library) is closed as on the Quit command.
TEST(QuitOnTerminationSignalTests, TerminationSignalQuitsTheEventLoop) {
    QuitOnTerminationSignal quitOnTermination;
    bool timedOut = false;
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    QTimer::singleShot(5000, [&] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(timedOut);
}

}  // namespace
}  // namespace tolva
