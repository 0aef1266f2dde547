// The termination signals, with the real program over a private home.
#include "support/AppProcess.h"
#include "support/IsolatedHome.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <pthread.h>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kInitializedLine = u"Completing deferred VirevidState initialization"_s;
const QString kTerminationFlushPrefix = u"[MessagePersistence] event=termination-flush "_s;

} // namespace

// A signal that comes before main cannot be caught, so the launch blocks it
// (the mask survives exec) and the program finds it pending when it installs
// its handlers: the same as a signal in the first moments of main.
TEST(InstanceExecutable, sigtermAtOnceEndsThroughTheOrderedExit) {
    IsolatedHome home;
    AppProcess app(home.environment());
    app.setChildProcessModifier([] {
        sigset_t mask;
        sigemptyset(&mask);
        sigaddset(&mask, SIGTERM);
        pthread_sigmask(SIG_BLOCK, &mask, nullptr);
    });
    app.start();
    app.sendSignal(SIGTERM);
    ASSERT_TRUE(app.waitForExit(10s));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_EQ(app.countStartingWith(kTerminationFlushPrefix), 1);
    EXPECT_FALSE(app.standardError().contains(u"Forcing exit"_s));
}

// The first line comes long before the windows and the quit controller
// exist; a signal then must not end the process unordered either.
TEST(InstanceExecutable, sigtermDuringStartUpEndsThroughTheOrderedExit) {
    IsolatedHome home;
    AppProcess app(home.environment());
    app.start();
    ASSERT_TRUE(app.waitForLine(u"[SingleInstance] no session bus; running as the only instance"_s));
    app.sendSignal(SIGTERM);
    ASSERT_TRUE(app.waitForExit(10s));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_EQ(app.countStartingWith(kTerminationFlushPrefix), 1);
}

TEST(InstanceExecutable, sighupEndsThroughTheOrderedExit) {
    IsolatedHome home;
    AppProcess app(home.environment());
    app.start();
    ASSERT_TRUE(app.waitForLine(kInitializedLine));
    app.sendSignal(SIGHUP);
    ASSERT_TRUE(app.waitForExit(10s));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_TRUE(app.lines().contains(kTerminationFlushPrefix + u"succeeded=true"_s));
    EXPECT_FALSE(app.standardError().contains(u"Forcing exit"_s));
}
