#include "platform/signals/TerminationSignals.h"
#include "support/HangBound.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <pthread.h>

// Raising a signal before install() would end the test process, so every
// test installs first.
class TerminationSignalsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_signals.install());
        TerminationSignals::clearReceived();
    }
    void TearDown() override { TerminationSignals::clearReceived(); }

    TerminationSignals m_signals;
};

TEST_F(TerminationSignalsTest, signalSetsTheFlagAndIsDeliveredOnceOnTheEventLoop) {
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signalNumber);
        QSignalSpy requested(&m_signals, &TerminationSignals::terminationRequested);
        ASSERT_EQ(std::raise(signalNumber), 0);
        // Set in the handler itself, before the event loop ran.
        EXPECT_EQ(TerminationSignals::sigtermReceived().load(), 1);
        EXPECT_EQ(requested.count(), 0);

        ASSERT_TRUE(requested.wait(kHangBoundMs));
        QCoreApplication::processEvents();
        ASSERT_EQ(requested.count(), 1);
        EXPECT_EQ(requested.at(0).at(0).toInt(), signalNumber);
        // Taking the request is the receiver's job.
        EXPECT_EQ(TerminationSignals::sigtermReceived().load(), 1);
        TerminationSignals::clearReceived();
        EXPECT_EQ(TerminationSignals::sigtermReceived().load(), 0);
    }
}

TEST_F(TerminationSignalsTest, installingAgainKeepsOneDelivery) {
    EXPECT_TRUE(m_signals.install());
    QSignalSpy requested(&m_signals, &TerminationSignals::terminationRequested);
    ASSERT_EQ(std::raise(SIGTERM), 0);
    ASSERT_TRUE(requested.wait(kHangBoundMs));
    QCoreApplication::processEvents();
    EXPECT_EQ(requested.count(), 1);
}

TEST_F(TerminationSignalsTest, signalsArrivingTogetherAreOneRequest) {
    QSignalSpy requested(&m_signals, &TerminationSignals::terminationRequested);
    ASSERT_EQ(std::raise(SIGINT), 0);
    ASSERT_EQ(std::raise(SIGTERM), 0);
    ASSERT_TRUE(requested.wait(kHangBoundMs));
    QCoreApplication::processEvents();
    ASSERT_EQ(requested.count(), 1);
    EXPECT_EQ(requested.at(0).at(0).toInt(), SIGTERM);
}

// A signal while no object listens stays in the pipe for the next one.
TEST(TerminationSignals, signalWithoutAnOwnerReachesTheNextOne) {
    {
        TerminationSignals first;
        ASSERT_TRUE(first.install());
    }
    TerminationSignals::clearReceived();
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_EQ(TerminationSignals::sigtermReceived().load(), 1);
    TerminationSignals::clearReceived();

    TerminationSignals second;
    QSignalSpy requested(&second, &TerminationSignals::terminationRequested);
    ASSERT_TRUE(second.install());
    ASSERT_TRUE(requested.wait(kHangBoundMs));
    EXPECT_EQ(requested.at(0).at(0).toInt(), SIGTERM);
}

// The mask survives exec: a launcher may have blocked the signals, and one
// may already be pending when the program installs its handlers.
TEST(TerminationSignals, signalPendingWhileBlockedArrivesOnceTheHandlersAreInstalled) {
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGHUP);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &mask, nullptr), 0);
    TerminationSignals::clearReceived();
    ASSERT_EQ(std::raise(SIGHUP), 0);
    EXPECT_EQ(TerminationSignals::sigtermReceived().load(), 0);

    TerminationSignals signals;
    QSignalSpy requested(&signals, &TerminationSignals::terminationRequested);
    ASSERT_TRUE(TerminationSignals::installProcessHandlers());
    EXPECT_EQ(TerminationSignals::sigtermReceived().load(), 1);
    ASSERT_TRUE(signals.install());
    ASSERT_TRUE(requested.wait(kHangBoundMs));
    EXPECT_EQ(requested.at(0).at(0).toInt(), SIGHUP);
    TerminationSignals::clearReceived();
}
