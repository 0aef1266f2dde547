#include "ShortcutsPageFixture.h"
#include "support/PrintTo.h"
#include "ui/shortcuts/ShortcutsPageTexts.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using K = FakeKeyboardKeymap;

namespace {

// Command 0x100 with Shift 0x200; 40 is the K key, 8 the C key.
const KeyboardShortcut kCommandShiftK{40, 0x300};
const KeyboardShortcut kCommandShiftC{8, 0x300};

} // namespace

// A fresh profile: the global switch on, Fn dictation off, the paste target
// the app where dictation started, auto-submit off, the toggle shortcut
// Command-0 and no copy shortcut. Building the page runs no handler.
TEST(ShortcutsContentViewModel, aFreshProfileShowsTheDefaultsAndStoresNothing) {
    ShortcutsPageFixture f;
    ShortcutsContentViewModel& page = *f.page;
    EXPECT_TRUE(page.keyboardShortcutsEnabled());
    EXPECT_FALSE(page.fnKeyDictationEnabled());
    EXPECT_FALSE(page.showsPermissionWarning());
    EXPECT_EQ(page.pasteTarget()->selection(), u"dictationStartApp"_s);
    EXPECT_EQ(page.pasteTarget()->currentDisplayName(), ShortcutsPageTexts::kPasteTargetStartApp.text());
    EXPECT_FALSE(page.autoSubmitEnabled());
    EXPECT_FALSE(page.autoSubmitUseCommand());
    EXPECT_FALSE(page.preferBuiltInMic());
    EXPECT_FALSE(page.spokenPunctuationEnabled());
    EXPECT_FALSE(page.showsTriggerKeyReset());
    EXPECT_EQ(page.holdKeyText(), u"Hold Right Control to record, release it to transcribe and insert the text."_s);

    EXPECT_EQ(page.fnSummaryShortcut(), u"Right Control"_s);
    EXPECT_FALSE(page.fnSummaryEnabled());
    EXPECT_EQ(page.globalSummaryShortcut(), u"Ctrl+0"_s);
    EXPECT_EQ(page.copySummaryShortcut(), u"—"_s);
    EXPECT_FALSE(page.copySummaryEnabled());
    EXPECT_FALSE(page.copyRecorder()->hasShortcut());
    EXPECT_EQ(page.spokenPunctuationDescription(),
              u"Say “comma”, “period”, “new line” or “new paragraph” to insert punctuation and line breaks."_s);

    EXPECT_TRUE(f.rig.settings.allKeys().isEmpty()) << f.rig.settings.allKeys().join(u", "_s).toStdString();
    EXPECT_TRUE(f.hotKeyCalls().isEmpty());
    EXPECT_TRUE(f.stateCalls.isEmpty());
}

// The options that only store their value: each written as it changes, and
// read back by the next page.
// The page speaks of this desktop: no other system's permission, key or
// key symbol appears in what it shows.
TEST(ShortcutsContentViewModel, itsTextsNameNoOtherSystemsPermissionOrKey) {
    ShortcutsPageFixture f;
    const QVariantMap texts = f.page->texts();
    ASSERT_FALSE(texts.isEmpty());
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        const QString text = it.value().toString();
        for (const QString& foreign : {u"Accessibility"_s, u"Fn "_s, u"Fn,"_s, u"\u2318"_s, u"macOS"_s})
            EXPECT_FALSE(text.contains(foreign)) << it.key().toStdString() << ": " << text.toStdString();
    }
}

TEST(ShortcutsContentViewModel, theVoiceTypingOptionsAreStoredAsTheyChange) {
    ShortcutsPageFixture f;
    f.page->setPreferBuiltInMic(true);
    f.page->setSpokenPunctuationEnabled(true);
    f.page->setAutoSubmitEnabled(true);
    f.page->setAutoSubmitUseCommand(true);
    f.page->pasteTarget()->pick(1);
    EXPECT_TRUE(f.rig.settings.boolValue(u"voiceTypingPreferBuiltInMic"_s, false));
    EXPECT_TRUE(f.rig.settings.boolValue(u"voiceTypingSpokenPunctuation"_s, false));
    EXPECT_TRUE(f.rig.settings.boolValue(u"voiceTypingAutoSubmit"_s, false));
    EXPECT_TRUE(f.rig.settings.boolValue(u"voiceTypingAutoSubmitUseCommand"_s, false));
    EXPECT_EQ(f.rig.settings.stringValue(u"voiceTypingPasteTarget"_s, QString()), u"frontmostApp"_s);

    // Auto-submit off and on again keeps the send key chosen before.
    f.page->setAutoSubmitEnabled(false);
    f.remake();
    EXPECT_FALSE(f.page->autoSubmitEnabled());
    f.page->setAutoSubmitEnabled(true);
    EXPECT_TRUE(f.page->autoSubmitUseCommand());
    EXPECT_EQ(f.page->pasteTarget()->selection(), u"frontmostApp"_s);
    EXPECT_TRUE(f.page->preferBuiltInMic());
    EXPECT_TRUE(f.hotKeyCalls().isEmpty());
}

// Fn dictation on: stored, the state's handlers installed, the monitor
// started; off: the monitor stopped, then false stored. Without
// Accessibility the warning shows and the summary's row is disabled.
TEST(ShortcutsContentViewModel, theFnSwitchDrivesTheMonitorAndTheWarningFollowsTheGrant) {
    struct Case {
        const char* name;
        bool trusted;
        bool monitorRuns;
        bool warning;
        bool summaryEnabled;
    };
    const Case cases[] = {
        {"with Accessibility", true, true, false, true},
        {"without Accessibility", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShortcutsPageFixture f(c.trusted);
        f.page->setFnKeyDictationEnabled(true);
        KeyMonitorRig::drain();
        EXPECT_TRUE(f.fnStoredOn());
        EXPECT_EQ(f.handlerInstalls, 1);
        EXPECT_GE(f.settingNotices, 1);
        EXPECT_EQ(f.rig.monitor->isEnabled(), c.monitorRuns);
        EXPECT_EQ(f.page->showsPermissionWarning(), c.warning);
        EXPECT_EQ(f.page->fnSummaryEnabled(), c.summaryEnabled);

        f.page->setFnKeyDictationEnabled(false);
        EXPECT_FALSE(f.rig.monitor->isEnabled());
        EXPECT_TRUE(f.stored(u"fnKeyDictationEnabled"_s));
        EXPECT_FALSE(f.fnStoredOn());
        EXPECT_FALSE(f.page->showsPermissionWarning());
        EXPECT_FALSE(f.page->fnSummaryEnabled());
        EXPECT_TRUE(f.hotKeyCalls().isEmpty());
    }
}

// A trigger key other than the one a fresh profile holds shows Reset, which
// brings that key back.
TEST(ShortcutsContentViewModel, theTriggerKeysResetReturnsToTheDefaultKey) {
    ShortcutsPageFixture f;
    f.rig.monitor->setTriggerKey(ModifierTriggerKey::leftShift);
    EXPECT_TRUE(f.page->showsTriggerKeyReset());
    EXPECT_EQ(f.page->fnSummaryShortcut(), u"Left Shift"_s);
    EXPECT_EQ(f.page->triggerKeyRecorder()->title(), u"Left Shift"_s);
    f.page->resetTriggerKey();
    EXPECT_EQ(f.rig.monitor->triggerKey(), ModifierTriggerKey::rightControl);
    EXPECT_EQ(f.rig.settings.stringValue(u"holdToRecordTriggerKey"_s, QString()), u"rightControl"_s);
    EXPECT_FALSE(f.page->showsTriggerKeyReset());
}

// The global switch goes through the state, which stores it and registers
// or drops the key; switched on, the page queues one more registration.
// Without a controller only the state hears of it.
TEST(ShortcutsContentViewModel, theGlobalSwitchGoesThroughTheStateAndRegistersOnceMoreWhenOn) {
    ShortcutsPageFixture f;
    f.page->setKeyboardShortcutsEnabled(false);
    EXPECT_EQ(f.page->globalSummaryShortcut(), u"—"_s);
    EXPECT_TRUE(f.hotKeyCalls().isEmpty());
    f.page->setKeyboardShortcutsEnabled(true);
    EXPECT_TRUE(f.statusBar.calls().filter(u"HotKey"_s).isEmpty()) << "queued, not run inside the handler";
    EXPECT_EQ(f.hotKeyCalls(), QStringList{u"statusBar.setToggleRecordingHotKeyEnabled(true)"_s});
    EXPECT_EQ(f.stateCalls, (QStringList{u"off"_s, u"on"_s}));
    EXPECT_EQ(f.page->globalSummaryShortcut(), u"Ctrl+0"_s);

    ShortcutsPageFixture bare(true, /*withController=*/false);
    bare.page->setKeyboardShortcutsEnabled(false);
    bare.page->setKeyboardShortcutsEnabled(true);
    EXPECT_EQ(bare.stateCalls, (QStringList{u"off"_s, u"on"_s}));
    EXPECT_TRUE(bare.hotKeyCalls().isEmpty());
}

// Recording the toggle shortcut stores it and registers the key again; the
// copy shortcut's combination is refused with its text and changes nothing.
TEST(ShortcutsContentViewModel, theToggleRecorderStoresANewCombinationAndRefusesTheCopyShortcut) {
    ShortcutsPageFixture f;
    ASSERT_TRUE(f.shortcuts.setCopyLastTranscriptionShortcut(kCommandShiftC));
    f.record(*f.page->toggleRecorder(), K::kK, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.shortcuts.toggleShortcut(), kCommandShiftK);
    EXPECT_TRUE(f.stored(KeyboardShortcutManager::toggleRecordingShortcutKey));
    EXPECT_EQ(f.hotKeyCalls(), QStringList{u"statusBar.setToggleRecordingHotKeyEnabled(true)"_s});
    EXPECT_EQ(f.page->globalSummaryShortcut(), u"Ctrl+Shift+K"_s);
    EXPECT_EQ(f.suspensions, (QList<bool>{true, false}));

    f.record(*f.page->toggleRecorder(), K::kC, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.shortcuts.toggleShortcut(), kCommandShiftK);
    ASSERT_EQ(f.dialogs.count(), 1);
    EXPECT_EQ(f.dialogs.last().title, u"Shortcut Conflict"_s);
    EXPECT_EQ(f.dialogs.last().message, ShortcutsPageTexts::kInUseInApp.text());
    EXPECT_EQ(f.hotKeyCalls().size(), 1);

    // The manager changed elsewhere while the recorder is hidden: no key.
    f.page->setKeyboardShortcutsEnabled(false);
    const qsizetype before = f.hotKeyCalls().size();
    f.shortcuts.setToggleShortcut(KeyboardShortcut::commandZero());
    EXPECT_EQ(f.hotKeyCalls().size(), before);
}

// "Reset to Default (Ctrl+0)" while Command-0 is the copy shortcut: the alert,
// nothing stored or registered, and OK closes it. Otherwise Command-0 comes
// back and the key is registered again.
TEST(ShortcutsContentViewModel, resetToDefaultIsRefusedWhileCommandZeroCopiesAndRegistersOtherwise) {
    ShortcutsPageFixture f;
    f.shortcuts.setToggleShortcut(kCommandShiftK);
    ASSERT_TRUE(f.shortcuts.setCopyLastTranscriptionShortcut(KeyboardShortcut::commandZero()));
    const QStringList before = f.hotKeyCalls();

    f.page->resetToggleShortcutToDefault();
    EXPECT_TRUE(f.page->showResetConflictAlert());
    ASSERT_EQ(f.dialogs.count(), 1);
    EXPECT_EQ(f.dialogs.last().title, u"Shortcut Conflict"_s);
    EXPECT_EQ(f.dialogs.last().message, ShortcutsPageTexts::kInUseInApp.text());
    EXPECT_EQ(f.dialogs.last().buttons, QStringList{u"OK"_s});
    EXPECT_EQ(f.shortcuts.toggleShortcut(), kCommandShiftK);
    EXPECT_EQ(f.hotKeyCalls(), before);
    f.dialogs.press(0);
    EXPECT_FALSE(f.page->showResetConflictAlert());

    ASSERT_TRUE(f.shortcuts.setCopyLastTranscriptionShortcut(std::nullopt));
    f.page->resetToggleShortcutToDefault();
    EXPECT_EQ(f.shortcuts.toggleShortcut(), KeyboardShortcut::commandZero());
    const QStringList after = f.hotKeyCalls().mid(before.size());
    ASSERT_FALSE(after.isEmpty());
    EXPECT_EQ(after.filter(u"setToggleRecordingHotKeyEnabled(true)"_s), after);
}

// The copy section: the toggle combination is refused before the store,
// the combination already set is no change, a new one and the remove
// button store and register the copy key at once.
TEST(ShortcutsContentViewModel, theCopySectionStoresChangesAndRegistersTheCopyKeyAtOnce) {
    ShortcutsPageFixture f;
    OptionalShortcutRecorderViewModel& copy = *f.page->copyRecorder();
    f.record(copy, K::kZero, Qt::ControlModifier);
    EXPECT_FALSE(f.shortcuts.copyLastTranscriptionShortcut().has_value());
    ASSERT_EQ(f.dialogs.count(), 1);
    EXPECT_EQ(f.dialogs.last().message, ShortcutsPageTexts::kInUseInApp.text());
    EXPECT_TRUE(f.statusBar.calls().filter(u"HotKey"_s).isEmpty());

    f.record(copy, K::kC, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.shortcuts.copyLastTranscriptionShortcut(), kCommandShiftC);
    EXPECT_EQ(f.statusBar.calls().filter(u"HotKey"_s),
              QStringList{u"statusBar.registerCopyLastTranscriptionHotKey"_s});
    EXPECT_TRUE(copy.hasShortcut());
    EXPECT_EQ(f.page->copySummaryShortcut(), u"Ctrl+Shift+C"_s);
    EXPECT_TRUE(f.page->copySummaryEnabled());

    f.record(copy, K::kC, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(f.statusBar.calls().filter(u"HotKey"_s).size(), 1) << "the same combination is no change";

    copy.clear();
    EXPECT_FALSE(f.shortcuts.copyLastTranscriptionShortcut().has_value());
    EXPECT_FALSE(f.stored(KeyboardShortcutManager::copyLastTranscriptionShortcutKey));
    EXPECT_EQ(f.statusBar.calls().filter(u"HotKey"_s).size(), 2);
    EXPECT_EQ(f.page->copySummaryShortcut(), u"—"_s);

    // The copy row only looks at the copy shortcut.
    ASSERT_TRUE(f.shortcuts.setCopyLastTranscriptionShortcut(kCommandShiftC));
    f.page->setKeyboardShortcutsEnabled(false);
    EXPECT_TRUE(f.page->copySummaryEnabled());
}

// Becoming active or being granted Accessibility while Fn dictation is on
// and the monitor stopped starts it after 0.5 s or 0.3 s, with its line;
// otherwise nothing, not even the line.
TEST(ShortcutsContentViewModel, theRetriesStartAStoppedMonitorAfterTheirDelay) {
    struct Case {
        const char* name;
        bool grantArrives;
        double delay;
        const char* line;
    };
    const Case cases[] = {
        {"activation", false, 0.5, "ShortcutsContentView: App became active, retrying FnKeyMonitor start"},
        {"grant", true, 0.3, "ShortcutsContentView: Permission granted, starting FnKeyMonitor"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShortcutsPageFixture f;
        f.rig.settings.seed(u"fnKeyDictationEnabled"_s, true);
        f.remake();
        ASSERT_FALSE(f.rig.monitor->isEnabled());
        f.rig.log.clear();
        if (c.grantArrives)
            f.page->handleAccessibilityPermissionChange(true);
        else
            f.page->handleAppDidBecomeActive();
        EXPECT_EQ(f.rig.linesStartingWith(u"ShortcutsContentView:"_s), QStringList{QString::fromUtf8(c.line)});
        f.rig.advance(c.delay - 0.05);
        EXPECT_FALSE(f.rig.monitor->isEnabled());
        f.rig.advance(0.1);
        EXPECT_TRUE(f.rig.monitor->isEnabled());
        EXPECT_EQ(f.handlerInstalls, 1);

        // Running already: nothing, not even the line.
        f.rig.log.clear();
        f.page->handleAppDidBecomeActive();
        f.page->handleAccessibilityPermissionChange(true);
        EXPECT_TRUE(f.rig.linesStartingWith(u"ShortcutsContentView:"_s).isEmpty());
    }

    // Fn dictation off, or the grant taken away: nothing.
    ShortcutsPageFixture off;
    off.page->handleAccessibilityPermissionChange(true);
    off.page->handleAppDidBecomeActive();
    off.rig.advance(1.0);
    EXPECT_FALSE(off.rig.monitor->isEnabled());
    EXPECT_TRUE(off.rig.linesStartingWith(u"ShortcutsContentView:"_s).isEmpty());
    ShortcutsPageFixture lost;
    lost.rig.settings.seed(u"fnKeyDictationEnabled"_s, true);
    lost.remake();
    lost.page->handleAccessibilityPermissionChange(false);
    lost.rig.advance(1.0);
    EXPECT_FALSE(lost.rig.monitor->isEnabled());
}

// The delayed start runs after the page has gone, but not once Fn dictation
// was switched off meanwhile: it looks at the stored switch again.
TEST(ShortcutsContentViewModel, aDelayedStartOutlivesThePageButNotTheSwitchTurnedOff) {
    ShortcutsPageFixture f;
    f.rig.settings.seed(u"fnKeyDictationEnabled"_s, true);
    f.remake();
    f.page->handleAppDidBecomeActive();
    f.page.reset();
    f.rig.advance(0.6);
    EXPECT_TRUE(f.rig.monitor->isEnabled());
    EXPECT_TRUE(f.fnStoredOn());

    ShortcutsPageFixture g;
    g.rig.settings.seed(u"fnKeyDictationEnabled"_s, true);
    g.remake();
    g.page->handleAppDidBecomeActive();
    g.page->setFnKeyDictationEnabled(false);
    g.rig.advance(0.6);
    EXPECT_FALSE(g.rig.monitor->isEnabled());
    EXPECT_FALSE(g.fnStoredOn());
    EXPECT_EQ(g.handlerInstalls, 0);
}

// The warning's button asks for the grant again and publishes what it
// finds.
TEST(ShortcutsContentViewModel, theWarningsButtonChecksTheGrantAgain) {
    ShortcutsPageFixture f(/*trusted=*/false);
    f.page->setFnKeyDictationEnabled(true);
    ASSERT_TRUE(f.page->showsPermissionWarning());
    f.rig.trust.trusted = true;
    f.rig.log.clear();
    f.page->openAccessibilitySettings();
    KeyMonitorRig::drain();
    EXPECT_TRUE(f.rig.manager->hasAccessibilityPermission());
    EXPECT_FALSE(f.page->showsPermissionWarning());
    // The grant arriving starts the stopped monitor 0.3 s later.
    f.rig.advance(0.4);
    EXPECT_TRUE(f.rig.monitor->isEnabled());
    EXPECT_TRUE(f.page->fnSummaryEnabled());
}
