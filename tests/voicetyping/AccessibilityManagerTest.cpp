#include "voicetyping/AccessibilityManager.h"

#include "KeyMonitorRig.h"
#include "support/PrintTo.h"

#include <QCoro/QCoroTask>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kRepairPrefix = u"AccessibilityManager: stale-grant repair"_s;

struct TypingOutcome {
    bool done = false;
    bool result = false;
};

QCoro::Task<> driveTyping(QCoro::Task<bool> typing, std::shared_ptr<TypingOutcome> outcome) {
    outcome->result = co_await std::move(typing);
    outcome->done = true;
}

// Runs typeText on fake time: the pauses between characters pass as the
// clock is moved on, a millisecond at a time.
bool typeOnFakeTime(KeyMonitorRig& rig, const QString& text, qint32 target, std::function<void()> onFirst = {}) {
    const auto outcome = std::make_shared<TypingOutcome>();
    const QCoro::Task<> driver = driveTyping(rig.manager->typeText(text, target, std::move(onFirst)), outcome);
    for (int step = 0; step < 1000 && !outcome->done; ++step) {
        KeyMonitorRig::drain();
        rig.clock.advance(1ms);
    }
    KeyMonitorRig::drain();
    EXPECT_TRUE(outcome->done) << "typeText did not finish";
    return outcome->result;
}

// Hold-to-record on, no grant, as at a launch after an update.
struct RepairRig : KeyMonitorRig {
    explicit RepairRig(std::optional<QString> storedLabel = std::nullopt, bool fnEnabled = true)
        : KeyMonitorRig(std::nullopt, false) {
        settings.seed(u"fnKeyDictationEnabled"_s, fnEnabled);
        if (storedLabel)
            settings.seed(u"permissionRepair.accessibilityAutoRepairBuild"_s, *storedLabel);
        log.clear();
    }
    QString storedLabel() const {
        return settings.values().value(u"permissionRepair.accessibilityAutoRepairBuild"_s).toString();
    }
};

} // namespace

TEST(AccessibilityManager, buildLabelIsVersionAndBuildWithUnknownForWhatIsMissing) {
    EXPECT_EQ(bundleBuildLabel({std::nullopt, u"2.1"_s, u"40"_s}), u"2.1(40)"_s);
    EXPECT_EQ(bundleBuildLabel({std::nullopt, u"0.1.0"_s, std::nullopt}), u"0.1.0(unknown)"_s);
    EXPECT_EQ(bundleBuildLabel({}), u"unknown(unknown)"_s);
}

TEST(AccessibilityManager, privacyResetAndPromptOnlyLogThatTheyDoNotApply) {
    LogCapture log;
    resetPrivacyPermission(u"ScreenCapture"_s, {});
    resetPrivacyPermission(u"Accessibility"_s, {u"org.example.Murmurscribe"_s, std::nullopt, std::nullopt});
    FakeAccessibilityTrust trust;
    requestAccessibilityPermission(trust);
    EXPECT_EQ(log.lines(),
              (QStringList{u"TCCReset: tccutil reset ScreenCapture com.corvalune.Quietledger not applicable"_s,
                           u"TCCReset: tccutil reset Accessibility org.example.Murmurscribe not applicable"_s,
                           u"AccessibilityManager: Accessibility settings link cannot open on this system"_s}));
    EXPECT_EQ(trust.promptCount, 1);
}

TEST(AccessibilityManager, theLiveCheckAnswersAtOnceAndPublishesOneHopLater) {
    KeyMonitorRig rig(std::nullopt, false);
    EXPECT_FALSE(rig.manager->hasAccessibilityPermission());
    QSignalSpy changes(rig.manager.get(), &AccessibilityManager::hasAccessibilityPermissionChanged);
    rig.trust.trusted = true;
    EXPECT_TRUE(rig.manager->checkAccessibilityPermission());
    EXPECT_FALSE(rig.manager->hasAccessibilityPermission());
    KeyMonitorRig::drain();
    EXPECT_TRUE(rig.manager->hasAccessibilityPermission());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(rig.trust.promptCount, 0);
}

TEST(AccessibilityManager, aFirstRepairRunsAfterTheSettleDelayAndPollsEveryTwoSeconds) {
    RepairRig rig;
    rig.manager->repairStaleGrantIfNeeded();
    rig.advance(2.4);
    EXPECT_EQ(rig.log.lines(), QStringList{});
    EXPECT_FALSE(rig.settings.contains(u"permissionRepair.accessibilityAutoRepairBuild"_s));
    rig.advance(0.1);
    EXPECT_EQ(rig.log.lines(),
              (QStringList{u"AccessibilityManager: stale-grant repair running build=2.1(40) previous=none"_s,
                           u"TCCReset: tccutil reset Accessibility com.corvalune.Quietledger not applicable"_s}));
    EXPECT_EQ(rig.storedLabel(), u"2.1(40)"_s);
    EXPECT_EQ(rig.trust.promptCount, 1);
    EXPECT_TRUE(rig.manager->isPostRepairPolling());

    const int checksBefore = rig.trust.checkCount;
    rig.advance(1.9);
    EXPECT_EQ(rig.trust.checkCount, checksBefore);
    rig.advance(0.1);
    EXPECT_EQ(rig.trust.checkCount, checksBefore + 1);
    rig.advance(2.0 * 88);
    EXPECT_TRUE(rig.manager->isPostRepairPolling());
    rig.advance(2.0);
    EXPECT_EQ(rig.trust.checkCount, checksBefore + 90);
    EXPECT_FALSE(rig.manager->isPostRepairPolling());
    rig.advance(60.0);
    EXPECT_EQ(rig.trust.checkCount, checksBefore + 90);
    EXPECT_EQ(rig.log.countStartingWith(u"AccessibilityManager"_s), 1);
}

TEST(AccessibilityManager, aRepairRunsOncePerBuildLabel) {
    {
        RepairRig rig(u"2.1(40)"_s);
        rig.manager->repairStaleGrantIfNeeded();
        rig.advance(10.0);
        EXPECT_EQ(rig.log.lines(),
                  QStringList{u"AccessibilityManager: stale-grant repair skipped reason=already_ran_for_build "
                              u"build=2.1(40)"_s});
        EXPECT_EQ(rig.trust.promptCount, 0);
        EXPECT_FALSE(rig.manager->isPostRepairPolling());
    }
    {
        RepairRig rig(u"2.0(31)"_s);
        rig.manager->repairStaleGrantIfNeeded();
        rig.advance(2.5);
        EXPECT_TRUE(rig.log.contains(u"AccessibilityManager: stale-grant repair running build=2.1(40) "
                                     u"previous=2.0(31)"_s));
        EXPECT_EQ(rig.storedLabel(), u"2.1(40)"_s);
    }
}

TEST(AccessibilityManager, aRepairIsSkippedWithItsReason) {
    {
        RepairRig rig(std::nullopt, false);
        rig.manager->repairStaleGrantIfNeeded();
        rig.advance(10.0);
        EXPECT_EQ(rig.log.lines(),
                  QStringList{u"AccessibilityManager: stale-grant repair skipped reason=fn_disabled build=2.1(40)"_s});
    }
    {
        // Granted: nothing to repair and nothing to say, whatever the setting.
        for (const bool fnEnabled : {false, true}) {
            RepairRig rig(std::nullopt, fnEnabled);
            rig.trust.trusted = true;
            rig.manager->repairStaleGrantIfNeeded();
            rig.advance(10.0);
            EXPECT_EQ(rig.log.lines(), QStringList{});
        }
    }
    {
        RepairRig rig;
        rig.manager->repairStaleGrantIfNeeded();
        rig.advance(2.0);
        rig.trust.trusted = true;
        rig.advance(0.5);
        EXPECT_EQ(rig.log.lines(),
                  QStringList{u"AccessibilityManager: stale-grant repair skipped reason=granted_after_settle"_s});
        EXPECT_EQ(rig.trust.promptCount, 0);
        EXPECT_FALSE(rig.settings.contains(u"permissionRepair.accessibilityAutoRepairBuild"_s));
    }
    {
        RepairRig rig;
        rig.manager->repairStaleGrantIfNeeded();
        rig.settings.setValue(u"fnKeyDictationEnabled"_s, false);
        rig.advance(2.5);
        EXPECT_EQ(rig.log.lines(),
                  QStringList{u"AccessibilityManager: stale-grant repair skipped reason=fn_disabled_after_settle"_s});
    }
}

TEST(AccessibilityManager, aGrantOnTheFifthPollStartsTheKeyMonitorAndEndsThePolling) {
    RepairRig rig;
    rig.manager->repairStaleGrantIfNeeded();
    rig.advance(2.5);
    rig.advance(2.0 * 4);
    EXPECT_FALSE(rig.monitor->isEnabled());
    rig.trust.trusted = true;
    rig.advance(2.0);
    EXPECT_EQ(rig.log.count(u"AccessibilityManager: ✅ Permission granted after repair"_s), 1);
    EXPECT_TRUE(rig.monitor->isEnabled());
    EXPECT_FALSE(rig.manager->isPostRepairPolling());
    EXPECT_TRUE(rig.manager->hasAccessibilityPermission());
}

TEST(AccessibilityManager, activationAfterAGrantStartsTheStoppedKeyMonitorASecondLater) {
    for (const bool fnEnabled : {true, false}) {
        SCOPED_TRACE(fnEnabled);
        RepairRig rig(std::nullopt, fnEnabled);
        rig.trust.trusted = true;
        rig.manager->appDidBecomeActive();
        rig.advance(0.9);
        EXPECT_FALSE(rig.monitor->isEnabled());
        rig.advance(0.1);
        const QStringList managerLines = rig.linesStartingWith(u"AccessibilityManager"_s);
        if (fnEnabled)
            EXPECT_EQ(managerLines, (QStringList{u"AccessibilityManager: ✅ Permission newly granted"_s,
                                                 u"AccessibilityManager: Starting FnKeyMonitor"_s}));
        else
            EXPECT_EQ(managerLines, QStringList{u"AccessibilityManager: ✅ Permission newly granted"_s});
        EXPECT_EQ(rig.monitor->isEnabled(), fnEnabled);
    }
}

TEST(AccessibilityManager, aLateWithdrawalAfterActivationStopsTheKeyMonitor) {
    KeyMonitorRig rig;
    rig.settings.seed(u"fnKeyDictationEnabled"_s, true);
    rig.startMonitor();
    rig.manager->appDidBecomeActive();
    rig.advance(1.5);
    EXPECT_TRUE(rig.monitor->isEnabled());
    EXPECT_EQ(rig.linesStartingWith(u"AccessibilityManager"_s), QStringList{});
    rig.trust.trusted = false;
    rig.advance(0.5);
    EXPECT_EQ(rig.log.lines(), (QStringList{u"AccessibilityManager: Permission revoked, stopping FnKeyMonitor"_s,
                                            u"FnKeyMonitor: Stopped"_s}));
    EXPECT_FALSE(rig.monitor->isEnabled());
}

TEST(AccessibilityManager, typeTextPostsEachCharacterWhileTheTargetStaysInFront) {
    KeyMonitorRig rig;
    rig.applications.add(42, u"com.example.editor"_s);
    rig.applications.add(43, u"com.example.other"_s);
    rig.applications.frontmostPID = 42;
    int firstKeystrokes = 0;
    // The user switches application while the second character goes out.
    rig.poster.beforePost = [&] {
        if (rig.poster.posted.size() == 1)
            rig.applications.frontmostPID = 43;
    };
    EXPECT_FALSE(typeOnFakeTime(rig, u"abc"_s, 42, [&] { ++firstKeystrokes; }));
    EXPECT_EQ(rig.poster.posted, (QStringList{u"char:a"_s, u"char:b"_s}));
    EXPECT_EQ(firstKeystrokes, 1);
}

TEST(AccessibilityManager, typeTextPostsAGraphemeClusterAsOneCharacter) {
    KeyMonitorRig rig;
    rig.applications.add(42, u"com.example.editor"_s);
    rig.applications.frontmostPID = 42;
    EXPECT_TRUE(typeOnFakeTime(rig, u"🇩🇪e\u0301"_s, 42));
    EXPECT_EQ(rig.poster.posted, (QStringList{u"char:🇩🇪"_s, u"char:e\u0301"_s}));
}

TEST(AccessibilityManager, typeTextRefusesBeforeTypingAndAnEmptyTextSucceeds) {
    KeyMonitorRig rig;
    rig.applications.add(42, u"com.example.editor"_s);
    rig.applications.frontmostPID = 42;
    EXPECT_TRUE(typeOnFakeTime(rig, QString(), 42));
    EXPECT_FALSE(typeOnFakeTime(rig, u"a"_s, 7));
    rig.poster.available = false;
    EXPECT_FALSE(typeOnFakeTime(rig, u"a"_s, 42));
    rig.poster.available = true;
    rig.trust.trusted = false;
    EXPECT_FALSE(typeOnFakeTime(rig, u"a"_s, 42));
    rig.trust.trusted = true;
    rig.poster.failAfter = 0;
    EXPECT_FALSE(typeOnFakeTime(rig, u"a"_s, 42));
    EXPECT_EQ(rig.poster.posted, QStringList{});
}

TEST(AccessibilityManager, typeTextPausesThreeMillisecondsAfterEachCharacter) {
    KeyMonitorRig rig;
    rig.applications.add(42, u"com.example.editor"_s);
    rig.applications.frontmostPID = 42;
    const double startedAt = rig.clock.monotonicSeconds();
    QList<double> postedAt;
    rig.poster.beforePost = [&] { postedAt.append(rig.clock.monotonicSeconds() - startedAt); };
    EXPECT_TRUE(typeOnFakeTime(rig, u"xyz"_s, 42));
    ASSERT_EQ(postedAt.size(), 3);
    EXPECT_NEAR(postedAt[1] - postedAt[0], 0.003, 1e-9);
    EXPECT_NEAR(postedAt[2] - postedAt[1], 0.003, 1e-9);
}
