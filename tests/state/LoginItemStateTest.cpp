/*
 * Checks how the wish to launch at login, kept in the settings, is brought in line with what the
 * system's login item service reports. The setters and the queued launch check are driven through
 * a state made by the harness, while most launch checks call the static check directly, so that it
 * runs at once on the test's own thread. The harness's service can be told to fail and counts its
 * calls, and the captured log lines show which branch was taken and in what order. Two settings
 * carry the outcome from one check to the next: the wish itself and a flag that the one-shot
 * repair has been tried. The last test covers the Dock icon setting.
 */
#include "state/loginitem/LoginItemState.h"

#include "state/VirevidState.h"

#include "StateHarness.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

using Status = LoginItemService::Status;

TEST(LoginItemState, loginItemStatusNamesCoverUnknownValues) {
    struct Case {
        int status;
        QString expected;
    };
    // Values 0 to 3 have names; any other number is kept in the text, so that 7 reads "unknown(7)"
    // and a negative value is handled the same way.
    const Case cases[] = {
        {0, u"notRegistered"_s}, {1, u"enabled"_s},     {2, u"requiresApproval"_s},
        {3, u"notFound"_s},      {7, u"unknown(7)"_s}, {-1, u"unknown(-1)"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoginItemState::loginItemStatusName(c.status), c.expected);
}

TEST(LoginItemState, launchAtLoginRecordsTheWishOnlyAfterTheSystemAccepted) {
    StateHarness harness;
    auto state = harness.makeState();
    LogCapture log;

    harness.loginItem.failRegister = true;
    state->loginItem().setLaunchAtLogin(true);
    // The key must be missing altogether, not just false: a refused registration writes nothing.
    EXPECT_FALSE(harness.settings.values().contains(u"launchAtLoginDesired"_s));

    harness.loginItem.failRegister = false;
    state->loginItem().setLaunchAtLogin(true);
    EXPECT_TRUE(harness.settings.values().value(u"launchAtLoginDesired"_s).toBool());

    harness.loginItem.failUnregister = true;
    state->loginItem().setLaunchAtLogin(false);
    // The wish is still true from the successful call before, because a refused unregistration
    // leaves it as it was.
    EXPECT_TRUE(harness.settings.values().value(u"launchAtLoginDesired"_s).toBool());

    harness.loginItem.failUnregister = false;
    state->loginItem().setLaunchAtLogin(false);
    EXPECT_FALSE(harness.settings.values().value(u"launchAtLoginDesired"_s).toBool());

    // Each of the four calls logs one line, and the successful ones name the status after the
    // change.
    EXPECT_EQ(log.lines(), (QStringList{
                               u"[LoginItem] Failed to enable: Operation not permitted"_s,
                               u"[LoginItem] Enabled, status: enabled"_s,
                               u"[LoginItem] Failed to disable: Operation not permitted"_s,
                               u"[LoginItem] Disabled, status: notRegistered"_s,
                           }));
}

TEST(LoginItemState, launchCheckIsQueuedOnlyWhenLaunchAtLoginIsWanted) {
    StateHarness harness;
    auto state = harness.makeState();
    LogCapture log;
    // No wish has been stored yet, so the check ends before it queues a job or logs a line.
    state->loginItem().verifyLoginItemAtLaunch();
    EXPECT_EQ(harness.background.pendingJobs(), 0);
    EXPECT_TRUE(log.lines().isEmpty());

    harness.settings.seed(u"launchAtLoginDesired"_s, true);
    // With the repair marked as done, the job has nothing to do for an enabled item beyond logging
    // its check.
    harness.settings.seed(u"loginItemTeamIDRepairDone"_s, true);
    harness.loginItem.currentStatus = Status::enabled;
    state->loginItem().verifyLoginItemAtLaunch();
    EXPECT_EQ(harness.background.pendingJobs(), 1);
    // The status is read inside the job, not by the caller: there are no reads until the
    // background queue runs.
    EXPECT_EQ(harness.loginItem.statusReads.load(), 0);
    harness.background.runAll();
    EXPECT_EQ(log.lines(), QStringList{u"[LoginItem] Check: desired=true, system=enabled"_s});
    EXPECT_EQ(harness.loginItem.registerCalls.load(), 0);
}

TEST(LoginItemState, launchCheckRunsTheOneShotRepairOnce) {
    StateHarness harness;
    harness.settings.seed(u"launchAtLoginDesired"_s, true);
    harness.loginItem.currentStatus = Status::enabled;

    LogCapture log;
    // The item is already enabled, yet the missing repair flag alone forces one unregister and one
    // register.
    LoginItemState::checkLoginItem(harness.settings, harness.loginItem, true);
    EXPECT_EQ(log.lines(), (QStringList{
                               u"[LoginItem] Check: desired=true, system=enabled"_s,
                               u"[LoginItem] One-shot Team-ID repair: force unregister+register"_s,
                               u"[LoginItem] Repair done, status: enabled"_s,
                           }));
    EXPECT_TRUE(harness.settings.values().value(u"loginItemTeamIDRepairDone"_s).toBool());
    EXPECT_EQ(harness.loginItem.unregisterCalls.load(), 1);
    EXPECT_EQ(harness.loginItem.registerCalls.load(), 1);

    log.clear();
    // The settings carry over from the first check, so the stored flag now stops the repair. The
    // register count stays at 1 because it adds up over both checks.
    LoginItemState::checkLoginItem(harness.settings, harness.loginItem, true);
    EXPECT_EQ(log.lines(), QStringList{u"[LoginItem] Check: desired=true, system=enabled"_s});
    EXPECT_EQ(harness.loginItem.registerCalls.load(), 1);
}

TEST(LoginItemState, launchCheckFallsThroughToSelfHealWhenTheRepairFails) {
    struct Case {
        const char* name;
        Status firstStatus;
        QStringList expectedLines;
        int expectedRegisters;
    };
    // Both cases fail the repair's register and then differ by status. An item that is not
    // registered goes on to the self-heal, whose register fails as well, making 2 calls; an
    // enabled one needs no healing, so the count stays at 1.
    const Case cases[] = {
        {"item was invalidated",
         Status::notRegistered,
         {u"[LoginItem] Check: desired=true, system=notRegistered"_s,
          u"[LoginItem] One-shot Team-ID repair: force unregister+register"_s,
          u"[LoginItem] Repair register failed, falling through to normal self-heal: Operation not permitted"_s,
          u"[LoginItem] Was invalidated, re-registering..."_s,
          u"[LoginItem] Re-register failed: Operation not permitted"_s},
         2},
        {"item was enabled",
         Status::enabled,
         {u"[LoginItem] Check: desired=true, system=enabled"_s,
          u"[LoginItem] One-shot Team-ID repair: force unregister+register"_s,
          u"[LoginItem] Repair register failed, falling through to normal self-heal: Operation not permitted"_s},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        harness.settings.seed(u"launchAtLoginDesired"_s, true);
        harness.loginItem.currentStatus = c.firstStatus;
        harness.loginItem.failRegister = true;
        // The unregister fails too, but it has no line of its own in the expected log and does not
        // keep the repair from trying to register.
        harness.loginItem.failUnregister = true;
        LogCapture log;
        LoginItemState::checkLoginItem(harness.settings, harness.loginItem, true);
        EXPECT_EQ(log.lines(), c.expectedLines);
        EXPECT_EQ(harness.loginItem.registerCalls.load(), c.expectedRegisters);
        // Never tried twice, and the wish is never cleared.
        EXPECT_TRUE(harness.settings.values().value(u"loginItemTeamIDRepairDone"_s).toBool());
        EXPECT_TRUE(harness.settings.values().value(u"launchAtLoginDesired"_s).toBool());
    }
}

TEST(LoginItemState, launchCheckReRegistersAnInvalidatedItem) {
    StateHarness harness;
    harness.settings.seed(u"launchAtLoginDesired"_s, true);
    // The repair is marked as done, so that the register seen here can come only from the
    // self-heal.
    harness.settings.seed(u"loginItemTeamIDRepairDone"_s, true);
    // A status of requiresApproval is treated as invalidated, just like notRegistered.
    harness.loginItem.currentStatus = Status::requiresApproval;
    LogCapture log;
    LoginItemState::checkLoginItem(harness.settings, harness.loginItem, true);
    EXPECT_EQ(log.lines(), (QStringList{
                               u"[LoginItem] Check: desired=true, system=requiresApproval"_s,
                               u"[LoginItem] Was invalidated, re-registering..."_s,
                               u"[LoginItem] Re-registered, status: enabled"_s,
                           }));
    // The self-heal registers without unregistering first, unlike the repair.
    EXPECT_EQ(harness.loginItem.unregisterCalls.load(), 0);
}

TEST(LoginItemState, launchCheckSkipsTheRepairWhenTheWishFlippedOffMeanwhile) {
    StateHarness harness;
    harness.settings.seed(u"launchAtLoginDesired"_s, true);
    // Clears the wish in the middle of the check, as a user might while the status is being read.
    // The check has already taken the wish as true, which is why its first line says desired=true;
    // it has to read the setting again before it changes anything.
    harness.loginItem.onStatusRead = [&] { harness.settings.seed(u"launchAtLoginDesired"_s, false); };
    LogCapture log;
    LoginItemState::checkLoginItem(harness.settings, harness.loginItem, true);
    EXPECT_EQ(log.lines(), (QStringList{
                               u"[LoginItem] Check: desired=true, system=notRegistered"_s,
                               u"[LoginItem] Desired flipped off while status read was in flight — skipping repair"_s,
                           }));
    EXPECT_EQ(harness.loginItem.registerCalls.load(), 0);
    EXPECT_EQ(harness.loginItem.unregisterCalls.load(), 0);
    // The flag stays unset because the repair was skipped, not tried, so it is still due at a
    // later check.
    EXPECT_FALSE(harness.settings.values().contains(u"loginItemTeamIDRepairDone"_s));
}

TEST(LoginItemState, hidingTheDockIconStoresLogsAndSkipsTheTaskbarEveryTime) {
    StateHarness harness;
    auto state = harness.makeState();
    // Drops whatever was recorded while the state was being made, so that the list of writes below
    // holds only the three calls.
    harness.settings.clearLog();
    LogCapture log;
    state->loginItem().setHideDockIcon(true);
    // Repeating the same value is deliberate: the second call must write, log and update the
    // windows again rather than return early as unchanged.
    state->loginItem().setHideDockIcon(true);
    state->loginItem().setHideDockIcon(false);

    EXPECT_EQ(harness.settings.writes(),
              (QStringList{u"hideDockIcon"_s, u"hideDockIcon"_s, u"hideDockIcon"_s}));
    EXPECT_FALSE(harness.settings.values().value(u"hideDockIcon"_s).toBool());
    EXPECT_EQ(harness.windows.skipTaskbarCalls, (QList<bool>{true, true, false}));
    EXPECT_EQ(log.lines(), (QStringList{u"Dock icon hidden"_s, u"Dock icon hidden"_s, u"Dock icon visible"_s}));
}
