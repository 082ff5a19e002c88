#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QObject>
#include <QTimer>

#include "AppUI/Desktop/QuitOnTerminationSignal.h"

namespace tolva {
namespace {

// SIGTERM ends the event loop the ordinary way, so everything after exec() (the model, the
// library) is closed as on the Quit command.
TEST(QuitOnTerminationSignalTests, TerminationSignalQuitsTheEventLoop) {
    QuitOnTerminationSignal quitOnTermination;
    bool timedOut = false;
    // The guard's timer goes with the test: fired seconds later, in another test, it would write
    // to this frame and end that test's event loop.
    QObject scope;
    QTimer::singleShot(0, &scope, [] { ::raise(SIGTERM); });
    QTimer::singleShot(5000, &scope, [&] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_FALSE(timedOut);
}

}  // namespace
}  // namespace tolva
