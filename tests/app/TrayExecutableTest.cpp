// The real program's status item as a StatusNotifierItem desktop shows it:
// the program runs on an X server and a bare session bus of the test's own,
// where the test serves the StatusNotifierWatcher and plays the host that
// opens the item's dbusmenu and clicks its rows. A PulseAudio daemon of the
// test's own gives it its microphones, so the record row records.
//
// Qt asks the watcher synchronously while the program starts, so every wait
// here runs the test's event loop (spinUntil) rather than blocking in the
// program's output.
#include "app/BuildConstants.h"
#include "platform/speech/PocketSphinxSpeechLocales.h"
#include "support/AppProcess.h"
#include "support/FakeStatusNotifierPanel.h"
#include "support/HangBound.h"
#include "support/IsolatedHome.h"
#include "support/PrintTo.h"
#include "support/PrivateDBus.h"
#include "support/PrivateOpenbox.h"
#include "support/PrivatePulseAudio.h"
#include "support/PrivateXvfb.h"
#include "support/PulsePipeSource.h"
#include "support/RequiredTools.h"
#include "support/SpinUntil.h"
#include "support/Xdotool.h"

#include <QByteArrayView>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace tray_executable_test {
namespace {

const QString kItemShown = u"StatusBarController: Setting up status bar button with the app mark"_s;
const QString kNoItem = u"StatusBarController: ERROR - Could not get status bar button"_s;
const QString kSetUp = u"StatusBarController: Status bar setup completed"_s;
// The system speech backend has probed its locale: the model counts as
// loaded from then on, which the record row needs to be enabled.
const QString kSpeechReady = u"[Apple Speech] asset_state locale=en_US"_s;
const QString kRecorderStarted = u"AUHALRecorder: Recording started \u2192 "_s;
// A fresh home has announced no device yet, so the first recording names its
// device once the state counts it as recording.
const QString kDeviceAnnounced = u"\U0001F399\uFE0F Recording device changed \u2192 "_s;
// The note of a stopped recording is made once the state no longer records.
const QString kRecordingNoted = u"Message initialized with file URL: "_s;
const QString kTerminationFlush = u"[MessagePersistence] event=termination-flush "_s;
const QString kQuitRefusedTitle = u"Cannot Quit While Recording"_s;
const QString kFirstWindowShown = u"[AppRuntime] first window shown after_ms="_s;

// A row as a host shows it: its label, "(disabled)", "(checked)" and its
// key; "-" for a separator.
QString describe(const MenuNode& row) {
    if (row.isSeparator())
        return u"-"_s;
    QString text = row.label();
    if (!row.isEnabled())
        text += u" (disabled)"_s;
    if (row.isChecked())
        text += u" (checked)"_s;
    QStringList chords;
    for (const QStringList& keys : readShortcut(row.properties.value(u"shortcut"_s)))
        chords.append(keys.join(u'+'));
    if (!chords.isEmpty())
        text += u" ["_s + chords.join(u", "_s) + u']';
    return text;
}

QStringList rowsOf(const MenuNode& menu) {
    QStringList rows;
    for (const MenuNode& row : menu.children)
        rows.append(describe(row));
    return rows;
}

// The whole menu as the status-bar menu builds it on this build, with the
// record row and the meeting row as given (meetings can always be recorded
// on Linux).
QStringList menuRows(const QStringList& recordingRows) {
    QStringList rows{u"Open Murmurscribe"_s, u"-"_s, u"Settings..."_s, u"Select Microphone"_s, u"-"_s};
    rows += recordingRows;
    rows += {u"-"_s, u"Copy Last Transcription (disabled)"_s, u"-"_s,
             u"Version %1 (%2) (disabled)"_s.arg(QString::fromLatin1(BuildConstants::kVersion),
                                                 QString::fromLatin1(BuildConstants::kBuildNumber))};
    if (!QByteArrayView(BuildConstants::kUpdateFeedHost).isEmpty())
        rows.append(u"Check for Updates..."_s);
    rows.append(u"-"_s);
    // Feedback leads to a support address, which only some builds name.
    if (!QByteArrayView(BuildConstants::kSupportEmail).isEmpty())
        rows += {u"Feedback"_s, u"-"_s};
    rows.append(u"Quit Murmurscribe [Control+Q]"_s);
    return rows;
}

const QStringList kIdleRows{u"Start Recording [Control+0]"_s, u"Start Meeting Recording"_s};
const QStringList kRecordingRows{u"Stop Recording [Control+0]"_s, u"Pause recording"_s,
                                 u"Start Meeting Recording (disabled)"_s};

class TrayExecutableTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_TOOLS(u"Xvfb"_s, u"dbus-daemon"_s, u"pulseaudio"_s, u"pactl"_s);
        REQUIRE_NOTHING_MISSING(
            QFileInfo::exists(PocketSphinxSpeechLocales::defaultModelRoot() + u"/en-us/en-us/mdef"_s)
                ? QString()
                : u"pocketsphinx-en-us"_s);
        m_xvfb = std::make_unique<PrivateXvfb>();
        // A bare bus: no session service of the system starts on it, and
        // only this test serves the watcher.
        m_bus = std::make_unique<PrivateDBus>(PrivateDBus::Services::none);
        m_pulse = std::make_unique<PrivatePulseAudio>(QStringList{u"module-null-sink sink_name=speakers"_s});
        // Two microphones: the default one the recording hears, and one to
        // choose in the menu.
        m_voice = std::make_unique<PulsePipeSource>(
            *m_pulse, PulsePipeSource::Options{.name = u"voice"_s,
                                               .arguments = {u"source_properties=device.description=Voice"_s}});
        m_pulse->loadModule(u"module-null-source"_s, {u"source_name=desk"_s});
        m_pulse->pactl({u"set-default-source"_s, u"voice"_s});
        m_home.writeSettings("[General]\nhasCompletedOnboarding=true\n");
    }

    void TearDown() override {
        // Ended while the event loop serves the watcher: Qt may still ask it
        // something on the way out.
        if (m_app && m_app->running()) {
            m_app->sendSignal(SIGTERM);
            spinUntil([&] { return !m_app->running(); });
        }
        m_host.reset();
        m_app.reset();
        m_watcher.reset();
    }

    // Runs the event loop until `done` holds; false on the hang bound or
    // when the program ended first.
    bool waitFor(const std::function<bool()>& done) {
        bool held = false;
        spinUntil([&] { return (held = held || done()) || !m_app->running(); });
        return held;
    }
    bool waitForLineStartingWith(const QString& prefix) {
        return waitFor([&] { return m_app->countStartingWith(prefix) > 0; });
    }

    void startProgram() {
        QProcessEnvironment environment = m_home.desktopEnvironment(m_xvfb->display(), m_bus->address());
        environment.insert(u"PULSE_SERVER"_s, m_pulse->server());
        m_app = std::make_unique<AppProcess>(environment);
        m_app->start();
    }

    // The program on a desktop whose panel shows items, once its item has
    // registered and its model has loaded; the host then reads that item.
    bool startOnPanel() {
        m_watcher = std::make_unique<FakeStatusNotifierWatcher>(m_bus->address(), true);
        startProgram();
        if (!waitFor([&] {
                return !m_watcher->items.isEmpty() && m_app->count(kItemShown) == 1 &&
                       m_app->countStartingWith(kSpeechReady) > 0;
            }))
            return false;
        m_host = std::make_unique<StatusNotifierHost>(m_bus->address(), m_watcher->items.front());
        return true;
    }

    // Opens the menu (a submenu when `submenu` is given) and clicks the row
    // labelled `label`; false when there is none.
    bool click(const QString& label, const QString& submenu = {}) {
        const MenuNode menu = m_host->open();
        const MenuNode* rows = submenu.isEmpty() ? &menu : menu.child(submenu);
        const MenuNode* row = rows ? rows->child(label) : nullptr;
        return row && m_host->click(row->id);
    }

    QString storedSetting(const QString& key) const {
        return QSettings(m_home.settingsFile(), QSettings::IniFormat).value(key).toString();
    }

    IsolatedHome m_home;
    std::unique_ptr<PrivateXvfb> m_xvfb;
    std::unique_ptr<PrivateDBus> m_bus;
    std::unique_ptr<PrivatePulseAudio> m_pulse;
    std::unique_ptr<PulsePipeSource> m_voice;
    std::unique_ptr<FakeStatusNotifierWatcher> m_watcher;
    std::unique_ptr<AppProcess> m_app;
    std::unique_ptr<StatusNotifierHost> m_host;
};

// One start serves the idle menu, a recording from its record row (and a
// quit refused during it), the choice of a microphone and the quit.
TEST_F(TrayExecutableTest, theHostsMenuRecordsChoosesAMicrophoneAndQuits) {
    REQUIRE_TOOLS(u"xdotool"_s);
    const Xdotool x(m_xvfb->display());
    ASSERT_TRUE(startOnPanel());
    EXPECT_EQ(m_host->itemProperty(u"Title"_s).toString(), u"Murmurscribe"_s);
    EXPECT_EQ(rowsOf(m_host->open()), menuRows(kIdleRows));

    ASSERT_TRUE(click(u"Start Recording"_s));
    ASSERT_TRUE(waitForLineStartingWith(kDeviceAnnounced));
    EXPECT_EQ(m_app->countStartingWith(kRecorderStarted), 1);
    EXPECT_EQ(m_app->countStartingWith(kDeviceAnnounced + u"Voice"_s), 1);
    EXPECT_EQ(rowsOf(m_host->open()), menuRows(kRecordingRows));
    // While it records the quit decision refuses, and says so in an alert
    // that its default button closes.
    ASSERT_TRUE(click(u"Quit Murmurscribe"_s));
    ASSERT_TRUE(waitFor([&] { return x.visibleWindows(kQuitRefusedTitle).size() == 1; }));
    const QString alert = x.visibleWindows(kQuitRefusedTitle).constFirst();
    x.focus(alert);
    ASSERT_TRUE(waitFor([&] { return x.focusedWindow() == alert; }));
    x.key(u"Return"_s);
    ASSERT_TRUE(waitFor([&] { return x.visibleWindows(kQuitRefusedTitle).isEmpty(); }));
    ASSERT_TRUE(click(u"Stop Recording"_s));
    ASSERT_TRUE(waitForLineStartingWith(kRecordingNoted));
    // The copy row follows the note's transcription, which may or may not
    // have ended by now, so only the record row is compared.
    const MenuNode idle = m_host->open();
    const MenuNode* record = idle.child(u"Start Recording"_s);
    EXPECT_TRUE(record && record->isEnabled());

    const MenuNode* microphones = idle.child(u"Select Microphone"_s);
    ASSERT_NE(microphones, nullptr);
    EXPECT_EQ(rowsOf(*microphones),
              QStringList({u"Automatic (Voice) (checked)"_s, u"-"_s, u"Voice"_s, u"Null Input"_s}));
    ASSERT_TRUE(click(u"Null Input"_s, u"Select Microphone"_s));
    ASSERT_TRUE(waitFor([&] { return storedSetting(u"selectedMicrophoneId"_s) == u"desk"_s; }));
    const MenuNode reopened = m_host->open();
    ASSERT_NE(reopened.child(u"Select Microphone"_s), nullptr);
    EXPECT_EQ(rowsOf(*reopened.child(u"Select Microphone"_s)),
              QStringList({u"Automatic (Voice)"_s, u"-"_s, u"Voice"_s, u"Null Input (checked)"_s}));

    // Nothing records, so the quit decision lets the program go at once.
    // The reply to the click may never come: the program can be gone first.
    click(u"Quit Murmurscribe"_s);
    ASSERT_TRUE(spinUntil([&] { return !m_app->running(); }));
    EXPECT_EQ(m_app->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_app->exitCode(), 0);
    EXPECT_EQ(m_app->countStartingWith(kTerminationFlush), 1);
}

// Settings and, where the build names a support address, Feedback show the
// main window (on its settings page): a window the user minimised comes
// back.
TEST_F(TrayExecutableTest, settingsAndFeedbackBringBackTheMinimisedMainWindow) {
    REQUIRE_TOOLS(u"openbox"_s, u"xdotool"_s);
    const PrivateOpenbox openbox(m_xvfb->display());
    ASSERT_TRUE(openbox.isReady());
    const Xdotool x(m_xvfb->display());
    ASSERT_TRUE(startOnPanel());
    ASSERT_TRUE(waitForLineStartingWith(kFirstWindowShown));
    ASSERT_TRUE(waitFor([&] { return x.visibleWindows(u"Murmurscribe"_s).size() == 1; }));
    const QString mainWindow = x.visibleWindows(u"Murmurscribe"_s).constFirst();

    QStringList rows{u"Settings..."_s};
    if (!QByteArrayView(BuildConstants::kSupportEmail).isEmpty())
        rows.append(u"Feedback"_s);
    for (const QString& row : rows) {
        SCOPED_TRACE(row.toStdString());
        x.minimize(mainWindow);
        ASSERT_TRUE(waitFor([&] { return x.visibleWindows(u"Murmurscribe"_s).isEmpty(); }));
        ASSERT_TRUE(click(row));
        EXPECT_TRUE(waitFor([&] { return x.visibleWindows(u"Murmurscribe"_s) == QStringList{mainWindow}; }));
    }
    EXPECT_EQ(m_app->count(u"Warning: Could not find main window to show"_s), 0);
}

// With no watcher on the bus and no tray on the display there is no item:
// the program says so and goes on with its start.
TEST_F(TrayExecutableTest, withoutAWatcherTheProgramSaysSoAndRunsOn) {
    startProgram();
    ASSERT_TRUE(waitFor([&] { return m_app->count(kSetUp) == 1; }));
    EXPECT_EQ(m_app->count(kNoItem), 1);
    EXPECT_EQ(m_app->count(kItemShown), 0);
    // Still running its ordinary life: the model loads and a quit saves.
    ASSERT_TRUE(waitForLineStartingWith(kSpeechReady));
    m_app->sendSignal(SIGTERM);
    ASSERT_TRUE(m_app->waitForExit());
    EXPECT_EQ(m_app->exitCode(), 0);
    EXPECT_EQ(m_app->countStartingWith(kTerminationFlush), 1);
}

} // namespace
} // namespace tray_executable_test
