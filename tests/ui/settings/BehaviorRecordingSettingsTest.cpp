/*
 * Checks the behaviour and recording settings pages against a real state and its settings store. A
 * change made through a view model must reach three places that are read back separately: the view
 * model itself, the stored key and the state's own property. Change signals are counted as well,
 * so that repeated or refused choices are known to send none.
 */
#include "ui/settings/BehaviorSettingsViewModel.h"
#include "ui/settings/RecordingSettingsViewModel.h"

#include "SettingsPageFixture.h"
#include "state/MaxRecordingDuration.h"
#include "state/VirevidStateSettings.h"

#include <QSignalSpy>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// Each switch stores its key and sets the state's mirror, and the two agree
// after every change; a fresh installation has both on. The other host's
// page, over the same state, shows each change at once.
TEST(BehaviorSettingsViewModel, eachSwitchStoresItsKeyAndSetsTheStateMirror) {
    // Member pointers let one loop body test both switches. The key is held by reference, so a row
    // refers to the setting itself and not to a copy.
    struct Case {
        const char* name;
        const SettingKey<bool>& key;
        bool (BehaviorSettingsViewModel::*shown)() const;
        void (BehaviorSettingsViewModel::*flip)(bool);
        bool (VirevidState::*mirror)() const;
        void (BehaviorSettingsViewModel::*changed)();
    };
    const Case cases[] = {
        {"auto copy", VirevidStateSettings::autoCopyToClipboard, &BehaviorSettingsViewModel::autoCopyToClipboard,
         &BehaviorSettingsViewModel::setAutoCopyToClipboard, &VirevidState::autoCopyToClipboard,
         &BehaviorSettingsViewModel::autoCopyToClipboardChanged},
        {"sound effects", VirevidStateSettings::soundEffectsEnabled, &BehaviorSettingsViewModel::soundEffectsEnabled,
         &BehaviorSettingsViewModel::setSoundEffectsEnabled, &VirevidState::isSoundEffectsEnabled,
         &BehaviorSettingsViewModel::soundEffectsEnabledChanged},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettingsPageFixture f;
        BehaviorSettingsViewModel model(f.services());
        // Both view models share the fixture's services, so a change through the first can reach
        // the second only by way of what they share.
        BehaviorSettingsViewModel otherHost(f.services());
        EXPECT_TRUE((model.*c.shown)());
        QSignalSpy otherShows(&otherHost, c.changed);
        // The switch starts on, so false, true, false are three real changes and the other page
        // must signal three times. Ending on false differs from the default, which lets the view
        // model made afterwards prove that the value was kept.
        for (const bool on : {false, true, false}) {
            (model.*c.flip)(on);
            EXPECT_EQ((model.*c.shown)(), on);
            EXPECT_EQ((otherHost.*c.shown)(), on);
            EXPECT_EQ(c.key.read(f.harness.settings), on);
            EXPECT_EQ(((*f.state).*c.mirror)(), on);
        }
        EXPECT_EQ(otherShows.count(), 3);
        EXPECT_FALSE((BehaviorSettingsViewModel(f.services()).*c.shown)());
    }
}

// The picker offers every duration in order; the line under it names the
// chosen one and goes away with Unlimited; a stored text that is no duration
// reads as Unlimited.
TEST(RecordingSettingsViewModel, theDescriptionNamesTheChosenDurationAndUnknownTextsReadAsUnlimited) {
    SettingsPageFixture f;
    RecordingSettingsViewModel model(f.services());
    QStringList offered;
    for (const QVariant& option : model.durationOptions())
        offered.append(option.toMap().value(u"text"_s).toString());
    EXPECT_EQ(offered, (QStringList{u"Unlimited"_s, u"30 min"_s, u"1 hour"_s, u"2 hours"_s, u"4 hours"_s, u"6 hours"_s}));
    EXPECT_EQ(model.maxRecordingDuration(), MaxRecordingDuration::unlimited);
    // An empty description is how the line under the picker is hidden.
    EXPECT_TRUE(model.autoStopDescription().isEmpty());

    QSignalSpy changed(&model, &RecordingSettingsViewModel::maxRecordingDurationChanged);
    model.selectMaxRecordingDuration(u"2 hours"_s);
    EXPECT_EQ(VirevidStateSettings::maxRecordingDuration.read(f.harness.settings), u"2 hours"_s);
    EXPECT_EQ(f.state->maxRecordingDuration(), MaxRecordingDuration::twoHours);
    EXPECT_EQ(model.autoStopDescription(),
              u"Recording will auto-stop after 2 hours. You can transcribe manually next time you open the app."_s);
    // Neither choice may signal: "2 hours" is already chosen, and "3 hours" is not on offer, so it
    // is ignored and does not fall back to Unlimited. The count stays at 1 and the state keeps two
    // hours.
    model.selectMaxRecordingDuration(u"2 hours"_s);
    model.selectMaxRecordingDuration(u"3 hours"_s);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(f.state->maxRecordingDuration(), MaxRecordingDuration::twoHours);
    model.selectMaxRecordingDuration(u"Unlimited"_s);
    EXPECT_TRUE(model.autoStopDescription().isEmpty());
    EXPECT_EQ(changed.count(), 2);

    for (const QString& stored : {u"90 min"_s, u""_s, u"unlimited"_s}) {
        SCOPED_TRACE(stored.toStdString());
        // Written straight to the store, because the view model would refuse such a text.
        // "unlimited" in lower case is no valid duration either, and the raw text is reported as
        // "Unlimited".
        VirevidStateSettings::maxRecordingDuration.write(f.harness.settings, stored);
        const RecordingSettingsViewModel fresh(f.services());
        EXPECT_EQ(fresh.maxRecordingDurationRawText(), u"Unlimited"_s);
        EXPECT_TRUE(fresh.autoStopDescription().isEmpty());
    }
}
