#include "models/DeviceMemoryUtil.h"

#include "core/StoredJson.h"
#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "platform/settings/QSettingsStore.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QSet>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

using Keys = DeviceMemoryUtil::EngineKeys;

const qint64 kSelf = ::getpid();
// Pids the fake sources know; none is this process.
constexpr qint64 kDeadPid = 4'000'001;
constexpr qint64 kLivePid = 4'000'002;

QStringList breakerLines(const LogCapture& log) {
    QStringList lines = log.lines();
    lines.removeIf([](const QString& line) { return !line.startsWith(u"DeviceMemoryUtil: "_s); });
    return lines;
}

// The breakers over in-memory settings, a fake clock and fake sources: the
// pids in `livePids` are other live instances, and a crash report exists for
// a pid in `crashReports` when it was created after the asked start time.
class BreakersTest : public ::testing::Test {
protected:
    std::unique_ptr<DeviceMemoryUtil> make(QString version = u"1.4.0"_s) {
        return std::make_unique<DeviceMemoryUtil>(
            settings, clock,
            DeviceMemoryUtil::Environment {
                [this](qint64 pid) {
                    liveQueries.append(pid);
                    return livePids.contains(pid);
                },
                [this](qint64 pid, double since) {
                    reportQueries.append({pid, since});
                    return crashReports.contains(pid) && crashReports.value(pid) > since;
                },
                std::move(version)});
    }
    void seedSentinel(const Keys& keys, const QVariant& since, const QVariant& owner) {
        settings.seed(keys.flag, true);
        if (since.isValid())
            settings.seed(keys.since, since);
        if (owner.isValid())
            settings.seed(keys.owner, owner);
    }
    bool hasAnySentinelKey(const Keys& keys) const {
        const QMap<QString, QVariant> values = settings.values();
        return values.contains(keys.flag) || values.contains(keys.since) || values.contains(keys.owner);
    }
    double referenceNow() const { return clock.nowSeconds() - StoredJson::kReferenceDateOffset; }

    FakeSettingsStore settings;
    FakeClock clock;
    QSet<qint64> livePids;
    QMap<qint64, double> crashReports;
    QList<qint64> liveQueries;
    QList<QPair<qint64, double>> reportQueries;
    LogCapture log;
};

TEST_F(BreakersTest, launchAuditCountsOnlyStaleSentinelsThatACrashReportConfirms) {
    struct Case {
        const char* name;
        QVariant since;
        QVariant owner;
        bool live;
        // When the owner's crash report was created, relative to the start.
        std::optional<double> reportAfterStart;
        bool askedForReport;
        bool sentinelStays;
        qint64 failCountAfter;
        QString line;
    };
    const double start = 700'000'000.0;
    const QString notCounted = u"DeviceMemoryUtil: stale %1 in-flight flag (pid=4000001) with no crash report for "
                               u"that process — killed, not crashed (or another process crashed); not counting"_s;
    const QString legacy = u"DeviceMemoryUtil: stale %1 in-flight flag without a start time (legacy) — not counting"_s;
    const QString noPid = u"DeviceMemoryUtil: stale %1 in-flight flag without a pid (pre-1.6.2) — not counting"_s;
    const Case cases[] = {
        {"live other instance", start, kLivePid, true, 5.0, false, true, 1,
         u"DeviceMemoryUtil: %1 in-flight flag belongs to live instance pid=4000002 — not clearing, not counting"_s},
        {"start time 0", 0.0, kDeadPid, false, 5.0, false, false, 1, legacy},
        {"no start time", QVariant(), kDeadPid, false, 5.0, false, false, 1, legacy},
        {"no owner", start, QVariant(), false, 5.0, false, false, 1, noPid},
        {"owner not an integer", start, u"abc"_s, false, 5.0, false, false, 1, noPid},
        {"crash report confirms", start, kDeadPid, false, 5.0, true, false, 2,
         u"DeviceMemoryUtil: crash report confirms %1 died mid-operation — failCount → 2"_s},
        {"killed without a report", start, kDeadPid, false, std::nullopt, true, false, 1, notCounted},
        {"report older than the start", start, kDeadPid, false, -5.0, true, false, 1, notCounted},
    };
    for (const Keys* keys :
         {&DeviceMemoryUtil::virevidMetal(), &DeviceMemoryUtil::senseVoiceMLX(), &DeviceMemoryUtil::qwen3ASR17BMLX()}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(keys->label.toStdString() + ": " + c.name);
            settings = FakeSettingsStore();
            log.clear();
            reportQueries.clear();
            livePids = c.live ? QSet<qint64>{kLivePid} : QSet<qint64>{};
            crashReports.clear();
            if (c.reportAfterStart)
                crashReports.insert(c.live ? kLivePid : kDeadPid, start + *c.reportAfterStart);
            seedSentinel(*keys, c.since, c.owner);
            settings.seed(keys->failCount, 1);
            settings.seed(DeviceMemoryUtil::virevidMetalCleanRunCountKey(), 3);

            make();

            EXPECT_EQ(hasAnySentinelKey(*keys), c.sentinelStays);
            if (c.sentinelStays) {
                EXPECT_EQ(settings.values().value(keys->since), c.since);
            }
            EXPECT_EQ(settings.intValue(keys->failCount), c.failCountAfter);
            const bool virevidCrash = keys == &DeviceMemoryUtil::virevidMetal() && c.failCountAfter == 2;
            EXPECT_EQ(settings.contains(DeviceMemoryUtil::virevidMetalCleanRunCountKey()), !virevidCrash)
                << "a counted Virevid crash starts the healing over";
            EXPECT_EQ(breakerLines(log), QStringList{c.line.arg(keys->label)});
            if (c.askedForReport) {
                EXPECT_EQ(reportQueries, (QList<QPair<qint64, double>>{{kDeadPid, start}}));
            } else {
                EXPECT_TRUE(reportQueries.isEmpty());
            }
            // A sentinel left in place is not rewritten; a removal is written
            // at once, since the next reader may be a later process.
            EXPECT_EQ(settings.syncCount(), c.sentinelStays ? 0 : 1);
        }
    }
}

TEST_F(BreakersTest, launchAuditLeavesSettingsWithoutAFlagUntouched) {
    settings.seed(DeviceMemoryUtil::qwen3ASR17BMLX().flag, false);
    settings.seed(DeviceMemoryUtil::qwen3ASR17BMLX().since, 700'000'000.0);
    settings.seed(DeviceMemoryUtil::qwen3ASR17BMLX().owner, kDeadPid);
    crashReports.insert(kDeadPid, 800'000'000.0);
    const QMap<QString, QVariant> before = settings.values();

    make();

    EXPECT_EQ(settings.values(), before);
    EXPECT_TRUE(settings.writes().isEmpty());
    EXPECT_TRUE(settings.removals().isEmpty());
    EXPECT_EQ(settings.syncCount(), 0);
    EXPECT_TRUE(breakerLines(log).isEmpty());
}

TEST_F(BreakersTest, launchAuditRunsVirevidThenSenseVoiceThenQwen) {
    for (const Keys* keys :
         {&DeviceMemoryUtil::qwen3ASR17BMLX(), &DeviceMemoryUtil::virevidMetal(), &DeviceMemoryUtil::senseVoiceMLX()})
        seedSentinel(*keys, 0.0, kDeadPid);

    make();

    const QString legacy = u"DeviceMemoryUtil: stale %1 in-flight flag without a start time (legacy) — not counting"_s;
    EXPECT_EQ(breakerLines(log), (QStringList{legacy.arg(u"virevidMetal"_s), legacy.arg(u"senseVoiceMLX"_s),
                                              legacy.arg(u"qwen3ASR17BMLX"_s)}));
}

TEST_F(BreakersTest, keysAndLabelsAreTheStoredOnes) {
    const auto expectKeys = [](const Keys& keys, const QStringList& expected) {
        EXPECT_EQ((QStringList{keys.label, keys.flag, keys.since, keys.owner, keys.failCount}), expected);
    };
    expectKeys(DeviceMemoryUtil::virevidMetal(), {u"virevidMetal"_s, u"virevidMetalInFlight"_s,
                                                  u"virevidMetalInFlightSince"_s, u"virevidMetalInFlightPID"_s,
                                                  u"virevidMetalFailCount"_s});
    expectKeys(DeviceMemoryUtil::senseVoiceMLX(), {u"senseVoiceMLX"_s, u"senseVoiceMLXInFlight"_s,
                                                   u"senseVoiceMLXInFlightSince"_s, u"senseVoiceMLXInFlightPID"_s,
                                                   u"senseVoiceMLXFailCount"_s});
    expectKeys(DeviceMemoryUtil::qwen3ASR17BMLX(), {u"qwen3ASR17BMLX"_s, u"qwenMLXInFlight"_s,
                                                    u"qwenMLXInFlightSince"_s, u"qwenMLXInFlightPID"_s,
                                                    u"qwenMLXFailCount"_s});
    EXPECT_EQ(DeviceMemoryUtil::virevidMetalCleanRunCountKey(), u"virevidMetalCleanRunCount"_s);
    EXPECT_EQ(DeviceMemoryUtil::senseVoiceMLXProbeVersionKey(), u"senseVoiceMLXProbeVersion"_s);
    EXPECT_EQ(DeviceMemoryUtil::senseVoiceMLXProbeDateKey(), u"senseVoiceMLXProbeDate"_s);
}

TEST_F(BreakersTest, senseVoiceSentinelIsWrittenAndClearedByItsOperation) {
    auto breakers = make();
    const Keys& keys = DeviceMemoryUtil::senseVoiceMLX();

    breakers->setSenseVoiceMLXInFlight(true);
    EXPECT_EQ(settings.boolValue(keys.flag), true);
    EXPECT_EQ(settings.doubleValue(keys.since), referenceNow());
    EXPECT_EQ(settings.intValue(keys.owner), kSelf);
    EXPECT_EQ(settings.syncCount(), 1);

    breakers->setSenseVoiceMLXInFlight(false);
    EXPECT_FALSE(hasAnySentinelKey(keys));
    EXPECT_EQ(settings.syncCount(), 2);
    EXPECT_TRUE(breakerLines(log).isEmpty());
}

TEST_F(BreakersTest, clearStaleInFlightSentinelRemovesOnlyThisProcesssSentinel) {
    struct Case {
        const char* name;
        QVariant flag;
        QVariant owner;
        bool log;
        bool removed;
        QStringList lines;
    };
    const Case cases[] = {
        {"own", true, kSelf, true, true, {}},
        {"another instance's", true, kLivePid, true, false,
         {u"DeviceMemoryUtil: qwenMLXInFlight owned by pid=4000002 — not clearing another instance's sentinel"_s}},
        {"another instance's, quietly", true, kLivePid, false, false, {}},
        {"no owner", true, QVariant(), true, false,
         {u"DeviceMemoryUtil: qwenMLXInFlight has no owner pid — left for its writer / next launch"_s}},
        {"no owner, quietly", true, QVariant(), false, false, {}},
        {"no owner and no flag", QVariant(), QVariant(), true, false, {}},
    };
    const Keys& keys = DeviceMemoryUtil::qwen3ASR17BMLX();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto breakers = make();
        settings = FakeSettingsStore();
        log.clear();
        if (c.flag.isValid())
            settings.seed(keys.flag, c.flag);
        settings.seed(keys.since, 700'000'000.0);
        if (c.owner.isValid())
            settings.seed(keys.owner, c.owner);

        breakers->clearStaleInFlightSentinel(keys.flag, keys.since, c.log);

        EXPECT_EQ(settings.contains(keys.since), !c.removed);
        EXPECT_EQ(breakerLines(log), c.lines);
        EXPECT_EQ(settings.syncCount(), 0) << "the callers write the settings";
    }
}

TEST_F(BreakersTest, senseVoiceGPUGateReprobesOnceThenDisables) {
    struct Case {
        const char* name;
        qint64 failCount;
        std::optional<QString> probedVersion;
        double probeAgeSeconds;
        QString bundleVersion;
        bool disabled;
        qint64 failCountAfter;
        QStringList lines;
    };
    const Case cases[] = {
        {"below three", 2, std::nullopt, 0, u"1.4.0"_s, false, 2, {}},
        {"first time at three", 3, std::nullopt, 0, u"1.4.0"_s, false, 2,
         {u"DeviceMemoryUtil: SenseVoice MLX GPU re-probe (version 1.4.0) — failCount 3 → 2"_s}},
        {"same version within 7 days", 3, u"1.4.0"_s, 604'799, u"1.4.0"_s, true, 3,
         {u"DeviceMemoryUtil: SenseVoice MLX GPU DISABLED (repeated failure detected, failCount=3 ≥ 3)"_s}},
        {"hard-disabled count, same version", 5, u"1.4.0"_s, 10, u"1.4.0"_s, true, 5,
         {u"DeviceMemoryUtil: SenseVoice MLX GPU DISABLED (repeated failure detected, failCount=5 ≥ 3)"_s}},
        {"exactly 7 days", 3, u"1.4.0"_s, 604'800, u"1.4.0"_s, false, 2,
         {u"DeviceMemoryUtil: SenseVoice MLX GPU re-probe (timed) — failCount 3 → 2"_s}},
        {"an update", 4, u"1.3.9"_s, 10, u"1.4.0"_s, false, 2,
         {u"DeviceMemoryUtil: SenseVoice MLX GPU re-probe (version 1.4.0) — failCount 4 → 2"_s}},
        {"no version of the build", 3, std::nullopt, 0, QString(), false, 2,
         {u"DeviceMemoryUtil: SenseVoice MLX GPU re-probe (version 0) — failCount 3 → 2"_s}},
    };
    const Keys& keys = DeviceMemoryUtil::senseVoiceMLX();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings = FakeSettingsStore();
        settings.seed(keys.failCount, c.failCount);
        if (c.probedVersion) {
            settings.seed(DeviceMemoryUtil::senseVoiceMLXProbeVersionKey(), *c.probedVersion);
            settings.seed(DeviceMemoryUtil::senseVoiceMLXProbeDateKey(), referenceNow() - c.probeAgeSeconds);
        }
        auto breakers = make(c.bundleVersion);
        log.clear();

        EXPECT_EQ(breakers->isSenseVoiceMLXGPUDisabled(), c.disabled);

        EXPECT_EQ(settings.intValue(keys.failCount), c.failCountAfter);
        EXPECT_EQ(breakerLines(log), c.lines);
        const bool reprobed = c.failCount >= 3 && !c.disabled;
        if (reprobed) {
            EXPECT_EQ(settings.stringValue(DeviceMemoryUtil::senseVoiceMLXProbeVersionKey()),
                      c.bundleVersion.isEmpty() ? u"0"_s : c.bundleVersion);
            EXPECT_EQ(settings.doubleValue(DeviceMemoryUtil::senseVoiceMLXProbeDateKey()), referenceNow());
        }
        EXPECT_EQ(settings.syncCount(), reprobed ? 1 : 0);
    }
}

// The sequence the gate exists for: a third failure re-probes at once, one
// more failure within the week on the same build turns the GPU off.
TEST_F(BreakersTest, senseVoiceFailureAfterTheReprobeDisablesTheGPU) {
    auto breakers = make();
    for (int i = 0; i < 3; ++i)
        breakers->recordSenseVoiceMLXError(u"[metal::malloc] out of memory"_s);
    EXPECT_FALSE(breakers->isSenseVoiceMLXGPUDisabled());
    clock.advance(3600.0);
    breakers->recordSenseVoiceMLXError(u"[metal::malloc] out of memory"_s);
    EXPECT_TRUE(breakers->isSenseVoiceMLXGPUDisabled());
    EXPECT_TRUE(breakers->isSenseVoiceMLXGPUDisabled());
    clock.advance(DeviceMemoryUtil::kSenseVoiceReprobeIntervalSeconds);
    EXPECT_FALSE(breakers->isSenseVoiceMLXGPUDisabled());
    EXPECT_EQ(settings.intValue(DeviceMemoryUtil::senseVoiceMLX().failCount), 2);
}

TEST_F(BreakersTest, senseVoiceSuccessClearsTheCountOnlyAfterAGPURun) {
    const QString& failKey = DeviceMemoryUtil::senseVoiceMLX().failCount;
    auto breakers = make();

    settings.seed(failKey, 3);
    breakers->recordSenseVoiceMLXSuccess(false);
    EXPECT_EQ(settings.intValue(failKey), 3) << "a run on the CPU proves nothing about the GPU";
    EXPECT_EQ(settings.syncCount(), 0);

    breakers->recordSenseVoiceMLXSuccess(true);
    EXPECT_FALSE(settings.contains(failKey));
    EXPECT_EQ(settings.syncCount(), 1);
    EXPECT_EQ(breakerLines(log), QStringList{u"DeviceMemoryUtil: SenseVoice MLX GPU completed successfully — "
                                             u"cleared previous fail count (3)"_s});

    log.clear();
    breakers->recordSenseVoiceMLXSuccess(true);
    EXPECT_TRUE(breakerLines(log).isEmpty());
    EXPECT_EQ(settings.syncCount(), 1);
}

TEST_F(BreakersTest, senseVoiceErrorCountsAndLogsAShortRedactedMessage) {
    auto breakers = make();
    const QString& failKey = DeviceMemoryUtil::senseVoiceMLX().failCount;
    const QString path = QDir::homePath() + u"/Models/SenseVoiceSmallMLX/model.safetensors"_s;

    breakers->recordSenseVoiceMLXError(u"cannot load "_s + path + u": bad header"_s);
    breakers->recordSenseVoiceMLXError(QString(250, u'x'));

    EXPECT_EQ(settings.intValue(failKey), 2);
    EXPECT_EQ(settings.syncCount(), 2);
    EXPECT_EQ(breakerLines(log),
              (QStringList{u"DeviceMemoryUtil: SenseVoice MLX error survived (failCount=1): cannot load "
                           u"~/…/…/model.safetensors: bad header"_s,
                           u"DeviceMemoryUtil: SenseVoice MLX error survived (failCount=2): "_s + QString(200, u'x')}));
}

TEST_F(BreakersTest, senseVoiceResetLowersTheCountAndClearsOnlyAStaleSentinel) {
    struct Case {
        const char* name;
        qint64 failCount;
        QVariant owner;
        bool heldHere;
        qint64 failCountAfter;
        bool cleared;
    };
    const Case cases[] = {
        {"count 1 stays", 1, QVariant(), false, 1, false},
        {"count 5 goes to 2", 5, QVariant(), false, 2, false},
        {"dead owner's sentinel", 3, kDeadPid, false, 2, true},
        {"sentinel without owner", 3, u"none"_s, false, 2, true},
        {"live instance's sentinel", 3, kLivePid, false, 2, false},
        {"this process's operation in flight", 3, kSelf, true, 2, false},
    };
    const Keys& keys = DeviceMemoryUtil::senseVoiceMLX();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings = FakeSettingsStore();
        livePids = {kLivePid};
        auto breakers = make();
        if (c.heldHere)
            breakers->setSenseVoiceMLXInFlight(true);
        else if (c.owner.isValid())
            seedSentinel(keys, 700'000'000.0, c.owner);
        settings.seed(keys.failCount, c.failCount);
        log.clear();

        breakers->resetSenseVoiceMLXBreaker();

        EXPECT_EQ(settings.intValue(keys.failCount), c.failCountAfter);
        EXPECT_EQ(settings.contains(keys.flag), c.owner.isValid() && !c.cleared);
        EXPECT_EQ(breakerLines(log),
                  QStringList{u"DeviceMemoryUtil: SenseVoice MLX breaker reset by user retry — failCount %1 → %2, "
                              u"stale sentinel cleared=%3"_s.arg(c.failCount)
                                  .arg(c.failCountAfter)
                                  .arg(c.cleared ? u"true"_s : u"false"_s)});
    }
}

TEST_F(BreakersTest, virevidHealsAfterFiveCleanRunsInARow) {
    const QString& failKey = DeviceMemoryUtil::virevidMetal().failCount;
    const QString& cleanKey = DeviceMemoryUtil::virevidMetalCleanRunCountKey();
    auto breakers = make();

    breakers->recordVirevidMetalCleanRun();
    EXPECT_TRUE(settings.writes().isEmpty()) << "nothing to heal";
    EXPECT_EQ(settings.syncCount(), 0);

    settings.seed(failKey, 1);
    for (int run = 1; run <= 4; ++run) {
        breakers->recordVirevidMetalCleanRun();
        EXPECT_EQ(settings.intValue(failKey), 1);
        EXPECT_EQ(settings.intValue(cleanKey), run);
    }
    breakers->recordVirevidMetalCleanRun();
    EXPECT_FALSE(settings.contains(failKey));
    EXPECT_FALSE(settings.contains(cleanKey));
    EXPECT_EQ(settings.syncCount(), 5);
}

TEST_F(BreakersTest, virevidCrashBetweenCleanRunsStartsTheHealingOver) {
    const Keys& keys = DeviceMemoryUtil::virevidMetal();
    settings.seed(keys.failCount, 1);
    auto breakers = make();
    for (int run = 0; run < 4; ++run)
        breakers->recordVirevidMetalCleanRun();
    breakers->writeVirevidMetalSentinel();
    EXPECT_EQ(settings.intValue(keys.owner), kSelf);
    // The process dies mid-run; the next launch sees the sentinel of a dead
    // pid and a report confirming it.
    settings.seed(keys.owner, kDeadPid);
    crashReports.insert(kDeadPid, referenceNow() + 1);

    auto nextLaunch = make();
    EXPECT_EQ(settings.intValue(keys.failCount), 2);
    for (int run = 0; run < 4; ++run)
        nextLaunch->recordVirevidMetalCleanRun();
    EXPECT_EQ(settings.intValue(keys.failCount), 2);
    nextLaunch->recordVirevidMetalCleanRun();
    EXPECT_FALSE(settings.contains(keys.failCount));
}

TEST_F(BreakersTest, unmatchedQwenEndStillClearsThisProcesssSentinel) {
    const Keys& keys = DeviceMemoryUtil::qwen3ASR17BMLX();
    auto breakers = make();
    seedSentinel(keys, 700'000'000.0, kSelf);

    breakers->setQwenMLXInFlight(false);

    EXPECT_FALSE(hasAnySentinelKey(keys));
    EXPECT_EQ(breakers->qwen3ASR17BOperationCount(), 0);

    seedSentinel(keys, 700'000'000.0, kLivePid);
    breakers->setQwenMLXInFlight(false);
    EXPECT_TRUE(hasAnySentinelKey(keys)) << "another instance's sentinel is its own";
    EXPECT_EQ(breakers->qwen3ASR17BOperationCount(), 0);
}

TEST_F(BreakersTest, clearOwnInFlightSentinelsLeavesOtherInstancesAndLogsNothing) {
    auto breakers = make();
    breakers->setQwenMLXInFlight(true);
    breakers->setQwenMLXInFlight(true);
    breakers->writeVirevidMetalSentinel();
    seedSentinel(DeviceMemoryUtil::senseVoiceMLX(), 700'000'000.0, kLivePid);
    const int syncsBefore = settings.syncCount();
    log.clear();

    breakers->clearOwnInFlightSentinels();

    EXPECT_FALSE(hasAnySentinelKey(DeviceMemoryUtil::virevidMetal()));
    EXPECT_FALSE(hasAnySentinelKey(DeviceMemoryUtil::qwen3ASR17BMLX()));
    EXPECT_EQ(settings.intValue(DeviceMemoryUtil::senseVoiceMLX().owner), kLivePid);
    EXPECT_EQ(breakers->qwen3ASR17BOperationCount(), 0);
    EXPECT_EQ(settings.syncCount(), syncsBefore + 1);
    EXPECT_TRUE(breakerLines(log).isEmpty());

    // The count starts from zero again: the next operation writes a sentinel.
    breakers->setQwenMLXInFlight(true);
    EXPECT_EQ(settings.intValue(DeviceMemoryUtil::qwen3ASR17BMLX().owner), kSelf);
}

TEST_F(BreakersTest, sharedIsTheInstalledInstance) {
    EXPECT_EQ(DeviceMemoryUtil::shared(), nullptr);
    auto breakers = make();
    DeviceMemoryUtil::setShared(breakers.get());
    EXPECT_EQ(DeviceMemoryUtil::shared(), breakers.get());
    DeviceMemoryUtil::setShared(nullptr);
}

// Over the real settings store, which is safe from any thread.
class QwenSentinelThreadsTest : public ::testing::Test {
protected:
    TempDir folder;
    QSettingsStore settings{folder.file(u"settings.ini"_s)};
    FakeClock clock;
    DeviceMemoryUtil breakers{settings, clock, {}};
    const Keys& keys = DeviceMemoryUtil::qwen3ASR17BMLX();
};

TEST_F(QwenSentinelThreadsTest, nestedOperationsOnTwoThreadsWriteOnceAndClearAtTheLastEnd) {
    const auto onThread = [this](bool begin) { std::thread([this, begin] { breakers.setQwenMLXInFlight(begin); }).join(); };

    onThread(true);
    const std::optional<double> firstStart = settings.doubleValue(keys.since);
    ASSERT_TRUE(firstStart.has_value());
    clock.advance(30.0);
    onThread(true);
    EXPECT_EQ(breakers.qwen3ASR17BOperationCount(), 2);
    EXPECT_EQ(settings.doubleValue(keys.since), firstStart) << "the inner begin keeps the first start";

    onThread(false);
    EXPECT_EQ(breakers.qwen3ASR17BOperationCount(), 1);
    EXPECT_EQ(settings.intValue(keys.owner), kSelf);
    onThread(false);
    EXPECT_EQ(breakers.qwen3ASR17BOperationCount(), 0);
    EXPECT_FALSE(settings.contains(keys.flag));
    EXPECT_FALSE(settings.contains(keys.since));
    EXPECT_FALSE(settings.contains(keys.owner));
}

TEST_F(QwenSentinelThreadsTest, concurrentOperationsNeverClearTheSentinelOfOneStillRunning) {
    std::mutex lock;
    std::condition_variable changed;
    bool holding = false;
    bool release = false;
    std::thread holder([&] {
        breakers.setQwenMLXInFlight(true);
        {
            std::lock_guard guard(lock);
            holding = true;
        }
        changed.notify_all();
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return release; });
        guard.unlock();
        breakers.setQwenMLXInFlight(false);
    });
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return holding; });
    }

    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([this] {
            for (int i = 0; i < 25; ++i) {
                breakers.setQwenMLXInFlight(true);
                breakers.setQwenMLXInFlight(true);
                breakers.setQwenMLXInFlight(false);
                breakers.setQwenMLXInFlight(false);
            }
        });
    }
    for (std::thread& worker : workers)
        worker.join();

    EXPECT_EQ(breakers.qwen3ASR17BOperationCount(), 1);
    EXPECT_EQ(settings.boolValue(keys.flag), true);
    EXPECT_EQ(settings.intValue(keys.owner), kSelf);
    {
        std::lock_guard guard(lock);
        release = true;
    }
    changed.notify_all();
    holder.join();
    EXPECT_EQ(breakers.qwen3ASR17BOperationCount(), 0);
    EXPECT_FALSE(settings.contains(keys.flag));
}

} // namespace
