/*
 * Checks that readiness reports the accessibility grant and the usable trigger key, and announces
 * changes of either.
 */
#include "voicetyping/VoiceTypingReadiness.h"

#include "KeyMonitorRig.h"
#include "support/PrintTo.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

// The header follows the grant and the key; Fn, which X11 never reports, is
// no usable key.
TEST(VoiceTypingReadiness, followsTheGrantAndTheMonitorsKey) {
    KeyMonitorRig rig(std::nullopt, false);
    KeyMonitorVoiceTypingReadiness readiness(*rig.manager, *rig.monitor);
    QSignalSpy changes(&readiness, &VoiceTypingReadiness::changed);
    EXPECT_FALSE(readiness.hasAccessibilityPermission());
    EXPECT_EQ(readiness.triggerKey(), ModifierTriggerKey::rightControl);

    // The new grant is picked up by the manager's check, so the expectations come after that call
    // and drain().
    rig.trust.trusted = true;
    rig.manager->checkAccessibilityPermission();
    KeyMonitorRig::drain();
    EXPECT_TRUE(readiness.hasAccessibilityPermission());
    EXPECT_EQ(changes.count(), 1);

    rig.monitor->setTriggerKey(ModifierTriggerKey::fn);
    EXPECT_EQ(readiness.triggerKey(), std::nullopt);
    rig.monitor->setTriggerKey(ModifierTriggerKey::leftShift);
    EXPECT_EQ(readiness.triggerKey(), ModifierTriggerKey::leftShift);
    // One change for the grant and one for each key set, the switch to Fn included, although it
    // leaves no usable key.
    EXPECT_EQ(changes.count(), 3);
}
