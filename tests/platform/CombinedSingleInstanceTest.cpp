#include "platform/instance/CombinedSingleInstance.h"

#include "core/LinuxFileOps.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/platform/FakeSingleInstance.h"
#include "platform/instance/InstanceLock.h"
#include "platform/instance/LocalSocketSingleInstance.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <future>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

// The bus is a scripted fake; the lock and the socket are real.
class CombinedSingleInstanceTest : public ::testing::Test {
protected:
    struct Process {
        std::unique_ptr<InstanceLock> lock;
        FakeSingleInstance* bus = nullptr;
        std::unique_ptr<CombinedSingleInstance> instance;
    };
    Process process(FileOps& files = LinuxFileOps::shared()) {
        Process p;
        p.lock = std::make_unique<InstanceLock>(files, m_dir.file(u"state"_s));
        auto bus = std::make_unique<FakeSingleInstance>();
        p.bus = bus.get();
        p.instance = std::make_unique<CombinedSingleInstance>(
            std::make_unique<LocalSocketSingleInstance>(*p.lock, files, m_dir.file(u"runtime"_s)), std::move(bus));
        return p;
    }

    TempDir m_dir;
};

TEST_F(CombinedSingleInstanceTest, theLockDecidesWhateverTheBusSays) {
    LogCapture log;
    Process first = process();
    first.bus->isPrimary = false;
    EXPECT_TRUE(first.instance->claim());
    EXPECT_EQ(log.count(u"[SingleInstance] the bus name belongs to another process; this instance is reached over the "
                        u"local socket only"_s),
              1);

    Process second = process();
    second.bus->isPrimary = true;
    EXPECT_FALSE(second.instance->claim());
    EXPECT_EQ(second.bus->claimCalls, 0);
}

TEST_F(CombinedSingleInstanceTest, withoutAUsableLockTheBusDecides) {
    for (const bool busSaysPrimary : {true, false}) {
        SCOPED_TRACE(busSaysPrimary);
        FaultInjectingFileOps files;
        files.failNext(FileOps::Op::mkdir, EACCES);
        Process alone = process(files);
        alone.bus->isPrimary = busSaysPrimary;
        EXPECT_EQ(alone.instance->claim(), busSaysPrimary);
        EXPECT_EQ(alone.bus->claimCalls, 1);
    }
}

// The socket is served by whoever holds this library's lock; the bus name
// may belong to another home's instance, so it comes second.
TEST_F(CombinedSingleInstanceTest, handOverTriesTheSocketFirstThenTheBus) {
    Process first = process();
    ASSERT_TRUE(first.instance->claim());
    QSignalSpy opened(first.instance.get(), &SingleInstance::openRequested);
    Process second = process();
    ASSERT_FALSE(second.instance->claim());

    second.bus->primaryAnswers = true;
    std::future<bool> forwarded =
        std::async(std::launch::async, [&] { return second.instance->forwardToPrimary({u"file:///data/a.wav"_s}); });
    ASSERT_TRUE(spinUntil([&] { return forwarded.wait_for(0ms) == std::future_status::ready; }));
    EXPECT_TRUE(forwarded.get());
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toStringList(), QStringList{u"file:///data/a.wav"_s});
    EXPECT_TRUE(second.bus->forwarded.isEmpty());

    // No socket is served: the bus is asked.
    first.instance.reset();
    EXPECT_TRUE(second.instance->forwardToPrimary({u"file:///data/b.wav"_s}));
    EXPECT_EQ(second.bus->forwarded.size(), 1);

    second.bus->primaryAnswers = false;
    EXPECT_FALSE(second.instance->forwardToPrimary({}));
    EXPECT_EQ(second.instance->forwardFailure(), u"session_bus=scripted_failure local_socket=not_served"_s);
}

TEST_F(CombinedSingleInstanceTest, requestsFromTheBusArriveAsItsOwn) {
    Process first = process();
    ASSERT_TRUE(first.instance->claim());
    QSignalSpy activated(first.instance.get(), &SingleInstance::activateRequested);
    QSignalSpy opened(first.instance.get(), &SingleInstance::openRequested);
    QSignalSpy quit(first.instance.get(), &SingleInstance::quitRequested);
    first.bus->emitActivate();
    first.bus->emitOpen({u"file:///data/a.wav"_s});
    first.bus->emitQuit();
    EXPECT_EQ(activated.count(), 1);
    ASSERT_EQ(opened.count(), 1);
    EXPECT_EQ(opened.at(0).at(0).toStringList(), QStringList{u"file:///data/a.wav"_s});
    EXPECT_EQ(quit.count(), 1);
}
