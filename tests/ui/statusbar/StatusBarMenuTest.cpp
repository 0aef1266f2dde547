/*
 * Checks the status bar menu through a real controller whose surroundings are mostly fakes. A test
 * arranges the state, the meetings or the devices, opens the menu on the fake status item, and
 * reads the rows or chooses one by its position. The menu is rebuilt at every opening, so rows are
 * fetched again after each change. Effects are read back from counters, recorded calls, the
 * pasteboard and the state; those that bring the main window forward need the event loop to turn
 * first. The last test calls the function for the automatic microphone title directly, without a
 * menu.
 */
#include "ui/statusbar/StatusBarController.h"
#include "ui/statusbar/StatusBarMenu.h"
#include "ui/statusbar/StatusBarMeetings.h"

#include "audio/devices/RegistryHarness.h"
#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeAudioDevices.h"
#include "fakes/platform/FakeStatusItem.h"
#include "fakes/platform/hotkeys/FakeGlobalHotKeys.h"
#include "library/record/Message.h"
#include "state/StateHarness.h"
#include "state/VirevidState.h"
#include "state/VirevidStateRecords.h"
#include "support/PrintTo.h"
#include "ui/statusbar/StatusBarHotKeys.h"

#include <QCoreApplication>
#include <QKeySequence>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Answers from flags that the test sets and records the commands in order. A command leaves the
// flags alone: after a start, recording is still false until the test changes it.
class FakeStatusBarMeetings final : public StatusBarMeetings {
public:
    bool isRecording() const override { return recording; }
    bool isStartingOrStopping() const override { return inFlight; }
    bool canReopenLiveTranscriptPanel() const override { return canReopen; }
    void startManualMeeting() override { calls.append(u"start"_s); }
    void stopMeeting() override { calls.append(u"stop"_s); }
    void reopenLiveTranscriptPanel() override { calls.append(u"reopen"_s); }

    bool recording = false;
    bool inFlight = false;
    bool canReopen = false;
    QStringList calls;
};

// The defaults give the full menu; a test names just the option it takes away, through a
// designated initializer.
struct MenuOptions {
    // Writes the settings the state reads when it is made.
    std::function<void(FakeSettingsStore&)> seed = {};
    bool withMeetings = true;
    bool withUpdater = true;
    bool withSupportAddress = true;
    QString shortVersion = u"1.4.2"_s;
};

// The controller holds references and pointers to the other members, so it is declared last: it is
// made when they are ready and destroyed before them. The constructor also loads the model,
// because the recording rows are disabled without it.
struct MenuHarness {
    explicit MenuHarness(MenuOptions options = {}) {
        if (options.seed)
            options.seed(harness.settings);
        state = harness.makeState();
        state->setModelLoaded(true);
        builtIn = devices.addSource(FakeAudioDevices::input(u"builtin"_s, u"Built-in Microphone"_s, kTransportBuiltIn));
        usb = devices.addSource(FakeAudioDevices::input(u"usb"_s, u"USB Microphone"_s, kTransportUSB));
        devices.setDefaultSource(builtIn);
        // The function passed here drops the work handed to it, so nothing given to it runs later;
        // the microphone test gets its fresh list from opening the menu.
        microphones = registry.makeManager(devices, [](std::function<void()>) {});
        // Absent services are what remove rows: a null meetings pointer takes away the meeting
        // rows, and an empty checkForUpdates function takes away the update row.
        controller = std::make_unique<StatusBarController>(StatusBarController::Services{
            .state = *state,
            .timers = clock,
            .hotKeys = hotKeys,
            .hasAccessibilityPermission = [] { return false; },
            .toggleDictation = [] {},
            .item = &item,
            .beep = [] {},
            .microphones = microphones.get(),
            .audioDevices = &devices,
            .meetings = options.withMeetings ? &meetings : nullptr,
            .showMainWindow = [this] { ++mainWindowShows; },
            .checkForUpdates =
                options.withUpdater ? std::function<void()>([this] { ++updateChecks; }) : std::function<void()>(),
            .hasSupportAddress = options.withSupportAddress,
            .quit = [this] { ++quits; },
            .shortVersion = options.shortVersion,
            .buildNumber = u"512"_s,
        });
        settle();
    }
    // Several turns, so that work which queues further work gets its chance to run as well.
    static void settle() {
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    }
    // The titles of the menu as it opens now; "-" for a separator.
    QStringList titles() {
        QStringList shown;
        for (const StatusMenuEntry& row : item.open())
            shown.append(row.kind == StatusMenuEntry::Kind::separator ? u"-"_s : row.title);
        return shown;
    }
    // Opens the menu first, so the row shows the state at the time of the call. Null means that no
    // row has the title, which some tests expect.
    const StatusMenuEntry* row(const QString& title) {
        item.open();
        return item.find(title);
    }
    // The position counts separators too, because choose() takes positions in the whole menu. In
    // the full idle menu "Start Recording" is 5, after Open, a separator, Settings, Select
    // Microphone and another separator. A missing title throws, so a test cannot go on to choose a
    // wrong row.
    std::size_t indexOf(const QString& title) {
        const std::vector<StatusMenuEntry>& rows = item.open();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].kind == StatusMenuEntry::Kind::item && rows[i].title == title)
                return i;
        }
        throw std::out_of_range("no such row");
    }
    // Needs the Select Microphone row to be present. The reference points into the menu of this
    // opening, so take a new one after each change.
    const std::vector<StatusMenuEntry>& microphoneRows() {
        item.open();
        return item.find(u"Select Microphone"_s)->submenu;
    }

    StateHarness harness;
    std::unique_ptr<VirevidState> state;
    FakeClock clock;
    FakeGlobalHotKeys hotKeys;
    FakeStatusItem item;
    FakeStatusBarMeetings meetings;
    RegistryHarness registry;
    FakeAudioDevices devices;
    AudioDeviceId builtIn = 0;
    AudioDeviceId usb = 0;
    std::unique_ptr<MicrophoneManager> microphones;
    int mainWindowShows = 0;
    int updateChecks = 0;
    int quits = 0;
    std::unique_ptr<StatusBarController> controller;
};

// Replaces the whole list with this single note, which makes it the newest whatever was there
// before.
void putNewestNote(VirevidState& state, const QString& text) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-17 10:00"_s, 1.0, MessageSourceType::recorded,
                                          std::nullopt);
    note->setText(text);
    state.setMessages({note});
}

} // namespace

// The whole menu, in order, as it first opens with nothing going on.
TEST(StatusBarMenu, opensWithEveryRowInItsOrder) {
    MenuHarness h;
    const QStringList expected{
        u"Open Murmurscribe"_s, u"-"_s, u"Settings..."_s, u"Select Microphone"_s, u"-"_s,
        u"Start Recording"_s, u"Start Meeting Recording"_s, u"-"_s,
        u"Copy Last Transcription"_s, u"-"_s,
        u"Version 1.4.2 (512)"_s, u"Check for Updates..."_s, u"-"_s,
        u"Feedback"_s, u"-"_s, u"Quit Murmurscribe"_s,
    };
    EXPECT_EQ(h.titles(), expected);
    EXPECT_FALSE(h.row(u"Version 1.4.2 (512)"_s)->enabled);
    EXPECT_EQ(h.row(u"Quit Murmurscribe"_s)->keySequence, QKeySequence(u"Ctrl+Q"_s));
    EXPECT_FALSE(h.row(u"Select Microphone"_s)->submenu.empty());
    // Read only now, since each row() call above opens the menu too and raises the count.
    const int sets = h.item.menuSets();
    h.item.open();
    EXPECT_EQ(h.item.menuSets(), sets + 1) << "rebuilt at every opening";
}

// The recording rows in the typical situations: title and whether it can be
// chosen; an absent row is "".
TEST(StatusBarMenu, theRecordingRowsFollowTheSituation) {
    struct Row {
        QString title;
        bool enabled = false;
    };
    struct Case {
        const char* situation;
        std::function<void(MenuHarness&)> arrange;
        Row record, pause, meeting, livePanel;
    };
    const auto recording = [](MenuHarness& h) { h.state->setRecording(true); };
    // A running meeting disables the ordinary record row, while one that is just starting or
    // stopping leaves it enabled and disables only the meeting row. During a pause transition the
    // paused flag is still false, so the title stays "Pause recording" and only its enabled state
    // changes.
    const Case cases[] = {
        {"idle", [](MenuHarness&) {}, {u"Start Recording"_s, true}, {}, {u"Start Meeting Recording"_s, true}, {}},
        {"idle, model not loaded", [](MenuHarness& h) { h.state->setModelLoaded(false); },
         {u"Start Recording"_s, false}, {}, {u"Start Meeting Recording"_s, false}, {}},
        {"ordinary note recording", recording, {u"Stop Recording"_s, true}, {u"Pause recording"_s, true},
         {u"Start Meeting Recording"_s, false}, {}},
        {"ordinary recording paused",
         [&recording](MenuHarness& h) {
             recording(h);
             h.state->setRecordingPaused(true);
         },
         {u"Stop Recording"_s, true}, {u"Resume recording"_s, true}, {u"Start Meeting Recording"_s, false}, {}},
        {"pause or resume under way",
         [&recording](MenuHarness& h) {
             recording(h);
             h.state->setRecordingPauseTransitionInProgress(true);
         },
         {u"Stop Recording"_s, true}, {u"Pause recording"_s, false}, {u"Start Meeting Recording"_s, false}, {}},
        {"meeting recording, panel can be reopened",
         [](MenuHarness& h) {
             h.meetings.recording = true;
             h.meetings.canReopen = true;
         },
         {u"Start Recording"_s, false}, {}, {u"Stop Meeting Recording"_s, true},
         {u"Open Live Transcript Panel"_s, true}},
        {"meeting recording, no panel to reopen", [](MenuHarness& h) { h.meetings.recording = true; },
         {u"Start Recording"_s, false}, {}, {u"Stop Meeting Recording"_s, true}, {}},
        {"meeting start or stop in flight", [](MenuHarness& h) { h.meetings.inFlight = true; },
         {u"Start Recording"_s, true}, {}, {u"Start Meeting Recording"_s, false}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.situation);
        MenuHarness h;
        c.arrange(h);
        const std::vector<StatusMenuEntry>& rows = h.item.open();
        // The rows between the first separator after the microphones and the next.
        std::vector<Row> shown;
        // Rows 0 to 4 are Open, a separator, Settings, Select Microphone and a separator, so the
        // recording rows begin at 5. For an ordinary recording this collects Stop, Pause and Start
        // Meeting, then ends at the separator before the copy row. A new row above them would
        // shift the 5.
        for (std::size_t i = 5; i < rows.size() && rows[i].kind == StatusMenuEntry::Kind::item; ++i)
            shown.push_back({rows[i].title, rows[i].enabled});
        std::vector<Row> expected{c.record};
        // The order here is the order expected in the menu: the pause row sits between the record
        // row and the meeting row. The record row is in every case and is never skipped.
        for (const Row& optional : {c.pause, c.meeting, c.livePanel}) {
            if (!optional.title.isEmpty())
                expected.push_back(optional);
        }
        // Must be fatal: the loop below indexes both lists with one counter.
        ASSERT_EQ(shown.size(), expected.size());
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].title, expected[i].title);
            EXPECT_EQ(shown[i].enabled, expected[i].enabled) << shown[i].title.toStdString();
        }
    }
}

// Where meetings cannot be recorded there are no meeting rows.
TEST(StatusBarMenu, withoutMeetingRecordingThereAreNoMeetingRows) {
    MenuHarness h({.withMeetings = false});
    const QStringList titles = h.titles();
    EXPECT_FALSE(titles.contains(u"Start Meeting Recording"_s));
    EXPECT_FALSE(titles.contains(u"Open Live Transcript Panel"_s));
    EXPECT_TRUE(h.row(u"Start Recording"_s)->enabled);
}

// The meeting rows reach the coordinator: a start when none records, the
// menu bar's stop when one does, and the live panel.
TEST(StatusBarMenu, theMeetingRowsStartStopAndReopen) {
    MenuHarness h;
    // indexOf() opens the menu and choose() then uses the position in it, so the position is
    // looked up again for each choice. It would go stale here, as the flags set next change the
    // rows.
    h.item.choose({h.indexOf(u"Start Meeting Recording"_s)});
    h.meetings.recording = true;
    h.meetings.canReopen = true;
    h.item.choose({h.indexOf(u"Stop Meeting Recording"_s)});
    h.item.choose({h.indexOf(u"Open Live Transcript Panel"_s)});
    EXPECT_EQ(h.meetings.calls, (QStringList{u"start"_s, u"stop"_s, u"reopen"_s}));
}

// The toggle key shows beside the record row only with the shortcuts on;
// the copy key only when its hot key is registered.
TEST(StatusBarMenu, keyEquivalentsShowOnlyWhenTheKeysWork) {
    const auto seedCopy = [](FakeSettingsStore& settings) {
        settings.seed(u"copyLastTranscriptionShortcut"_s, QVariantMap{{u"keyCode"_s, 8}, {u"modifierFlags"_s, 0x300}});
    };
    {
        SCOPED_TRACE("both keys working");
        MenuHarness h({.seed = seedCopy});
        ASSERT_TRUE(h.controller->hotKeys().isCopyRegistered());
        // Qt writes the Command key as Ctrl on macOS, so these sequences stand for Command-0 and
        // Command-Shift-C. The copy key was registered by making the controller and settling,
        // without a call from the test.
        EXPECT_EQ(h.row(u"Start Recording"_s)->keySequence, QKeySequence(u"Ctrl+0"_s));
        EXPECT_EQ(h.row(u"Copy Last Transcription"_s)->keySequence, QKeySequence(u"Ctrl+Shift+C"_s));
    }
    {
        SCOPED_TRACE("shortcuts switched off, copy registration failed");
        MenuHarness h({.seed = seedCopy});
        h.state->setKeyboardShortcutsEnabled(false);
        // Armed after the shortcuts are switched off, directly before the copy key is registered
        // again. The seeded shortcut is still stored, yet the row shows no key, because the
        // registration decides and not the setting.
        h.hotKeys.failNext(GlobalHotKeys::Failure::alreadyRegistered);
        h.controller->registerCopyLastTranscriptionHotKey();
        ASSERT_FALSE(h.controller->hotKeys().isCopyRegistered());
        EXPECT_TRUE(h.row(u"Start Recording"_s)->keySequence.isEmpty());
        EXPECT_TRUE(h.row(u"Copy Last Transcription"_s)->keySequence.isEmpty());
    }
}

// Without a transcription the copy row is generic and disabled; with one it
// previews it on one line and copies it.
TEST(StatusBarMenu, theCopyRowPreviewsAndCopiesTheNewestTranscription) {
    MenuHarness h;
    EXPECT_FALSE(h.row(u"Copy Last Transcription"_s)->enabled);
    // The preview folds each run of spaces and line breaks into one space and drops those at the
    // ends. The copied text loses only the ends: the blank line and the three spaces inside it
    // survive.
    putNewestNote(*h.state, u"  first line\n\nsecond   line  "_s);
    const QString title = u"Copy \u201cfirst line second line\u201d"_s;
    ASSERT_NE(h.row(title), nullptr);
    h.item.choose({h.indexOf(title)});
    EXPECT_EQ(h.harness.pasteboard.string(), u"first line\n\nsecond   line"_s);
    EXPECT_EQ(h.item.imageNames().size(), 1) << "a copy from the menu shows no check mark";
}

// The update row only with an updater, which it asks; a missing version
// reads "?".
TEST(StatusBarMenu, theUpdateRowNeedsAnUpdater) {
    {
        MenuHarness h;
        h.item.choose({h.indexOf(u"Check for Updates..."_s)});
        EXPECT_EQ(h.updateChecks, 1);
    }
    // The build number is still known here, so only the first part of the version turns into "?".
    MenuHarness h({.withUpdater = false, .shortVersion = {}});
    EXPECT_EQ(h.row(u"Check for Updates..."_s), nullptr);
    EXPECT_NE(h.row(u"Version ? (512)"_s), nullptr);
}

// A build that names no support address offers no Feedback row, and leaves
// no doubled separator where it stood.
TEST(StatusBarMenu, theFeedbackRowNeedsASupportAddress) {
    MenuHarness h({.withSupportAddress = false});
    EXPECT_EQ(h.row(u"Feedback"_s), nullptr);
    const QStringList titles = h.titles();
    ASSERT_GE(titles.size(), 3);
    // With the Feedback row the menu ends in updates, separator, Feedback, separator, Quit.
    // Without it one of the two separators must go too, which leaves these three.
    EXPECT_EQ(titles.mid(titles.size() - 3), (QStringList{u"Check for Updates..."_s, u"-"_s, u"Quit Murmurscribe"_s}));
}

// Open, Settings and Feedback bring the main window forward on the next
// turn, on the settings destination and at its feedback section; Quit asks
// the quit decision.
TEST(StatusBarMenu, theWindowRowsNavigateAndOpenTheMainWindow) {
    MenuHarness h;
    h.item.choose({h.indexOf(u"Open Murmurscribe"_s)});
    EXPECT_EQ(h.mainWindowShows, 0) << "on the next turn";
    h.settle();
    EXPECT_EQ(h.mainWindowShows, 1);
    // Open shows the window where it was; it asks for no destination, unlike the two rows below.
    EXPECT_EQ(h.state->pendingNavigation(), std::nullopt);

    h.item.choose({h.indexOf(u"Settings..."_s)});
    h.settle();
    EXPECT_EQ(h.state->pendingNavigation(), NavigationItem::settings);
    EXPECT_EQ(h.state->pendingSettingsScrollTarget(), std::nullopt);
    EXPECT_EQ(h.mainWindowShows, 2);

    // Clears what Settings left behind; otherwise the check after Feedback could pass on the old
    // destination.
    h.state->setPendingNavigation(std::nullopt);
    h.item.choose({h.indexOf(u"Feedback"_s)});
    h.settle();
    EXPECT_EQ(h.state->pendingNavigation(), NavigationItem::settings);
    EXPECT_EQ(h.state->pendingSettingsScrollTarget(), u"feedback"_s);
    EXPECT_EQ(h.mainWindowShows, 3);

    h.item.choose({h.indexOf(u"Quit Murmurscribe"_s)});
    EXPECT_EQ(h.quits, 1);
}

// The submenu lists the devices plugged in as it opens, names the device
// Automatic stands for, checks the selection and stores a choice.
TEST(StatusBarMenu, theMicrophoneSubmenuListsAndSelectsDevices) {
    MenuHarness h;
    // Taken before the menu opens, so the difference of one shows that a single opening reads the
    // device list once.
    const quint64 generation = h.microphones->devicesGeneration();
    const std::vector<StatusMenuEntry>& rows = h.microphoneRows();
    EXPECT_EQ(h.microphones->devicesGeneration(), generation + 1);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].title, u"Automatic (Built-in Microphone)"_s);
    EXPECT_TRUE(rows[0].checked);
    EXPECT_EQ(rows[1].kind, StatusMenuEntry::Kind::separator);
    EXPECT_EQ(rows[2].title, u"Built-in Microphone"_s);
    EXPECT_EQ(rows[3].title, u"USB Microphone"_s);
    EXPECT_FALSE(rows[3].checked);

    // The path goes from the menu row to position 3 of its submenu, again counting the separator:
    // 0 is Automatic, 1 the separator, 2 the built-in microphone and 3 the USB one.
    h.item.choose({h.indexOf(u"Select Microphone"_s), 3});
    EXPECT_EQ(h.microphones->selectedDeviceId(), u"usb"_s);
    EXPECT_EQ(h.registry.settings.value(u"selectedMicrophoneId"_s).toString(), u"usb"_s);
    {
        const std::vector<StatusMenuEntry>& now = h.microphoneRows();
        EXPECT_FALSE(now[0].checked);
        EXPECT_TRUE(now[3].checked);
    }

    // Unplugged: the fresh list no longer has it, and Automatic is what records.
    h.devices.removeDevice(h.usb);
    const std::vector<StatusMenuEntry>& unplugged = h.microphoneRows();
    ASSERT_EQ(unplugged.size(), 3u);
    // The chosen device is gone, so the check mark falls back to Automatic. It does not move to
    // the built-in microphone at position 2, although that is the device left.
    EXPECT_TRUE(unplugged[0].checked);
    EXPECT_FALSE(unplugged[2].checked);

    // No device at all: Automatic alone, under its own title.
    h.devices.removeDevice(h.builtIn);
    const std::vector<StatusMenuEntry>& none = h.microphoneRows();
    // The separator goes with the last device. With no device to name, the title keeps its own
    // parenthesis.
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].title, u"Automatic (System Default)"_s);
}

// The automatic title is cut before its first full-width parenthesis, else
// its first ASCII one, and the device follows in ASCII parentheses.
TEST(StatusBarMenu, theAutomaticTitleIsCutBeforeItsParenthesis) {
    // "A (b) （c）" shows the priority: the full-width parenthesis is looked for first, so the cut
    // leaves "A (b)" although an ASCII one comes earlier. Spaces around what is left are trimmed
    // before " (Mic)" is added, as in the second case, and a title without a parenthesis is kept
    // whole.
    const struct {
        QString localized;
        QString expected;
    } cases[] = {
        {u"自动（系统默认）"_s, u"自动 (Mic)"_s},
        {u"  Automatic  （system）"_s, u"Automatic (Mic)"_s},
        {u"Automatic (System Default)"_s, u"Automatic (Mic)"_s},
        {u"A (b) （c）"_s, u"A (b) (Mic)"_s},
        {u"Automatique"_s, u"Automatique (Mic)"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.localized.toStdString());
        EXPECT_EQ(StatusBarMenu::automaticMicrophoneTitle(c.localized, u"Mic"_s), c.expected);
    }
}
