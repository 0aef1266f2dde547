// Live typing of a dictation into real applications on the tests' X server,
// under openbox, with the focused field read over a private accessibility
// bus: what each field finally shows is read back from the field itself.
#include "DesktopVoiceTyping.h"

#include "platform/accessibility/AtspiFocusedElements.h"
#include "platform/accessibility/FocusedFieldsWindow.h"
#include "support/PrintTo.h"
#include "support/PrivateDBus.h"
#include "support/PrivateDesktopSession.h"
#include "support/PrivateOpenbox.h"
#include "support/RunTask.h"
#include "support/XTestKeyboard.h"
#include "voicetyping/AccessibilityStreamingTextInserter.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kHelper = QStringLiteral(ATSPI_HELPER_PATH);
// The X key code of Right Control, the trigger key held while live typing.
constexpr quint8 kRightControl = 105;

// A key the user holds down, through XTEST, for as long as it lives.
class HeldKey {
public:
    HeldKey(XTestKeyboard& keyboard, quint8 x11KeyCode) : m_keyboard(keyboard), m_keyCode(x11KeyCode) {
        m_keyboard.press(m_keyCode);
    }
    ~HeldKey() { m_keyboard.release(m_keyCode); }
    HeldKey(const HeldKey&) = delete;
    HeldKey& operator=(const HeldKey&) = delete;

private:
    XTestKeyboard& m_keyboard;
    quint8 m_keyCode;
};

// Hands the inserter each live text in turn; the window's first field shows
// each one before the next.
void typeEachLiveText(AccessibilityStreamingTextInserter& inserter, FieldsWindow& window, const QStringList& texts) {
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_TRUE(runTask(inserter.update(text)));
        EXPECT_TRUE(window.waitForText(u"first"_s, text)) << window.text(u"first"_s).toStdString();
    }
}

} // namespace

class LiveTypingIntoApplicationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_DESKTOP_PROGRAMS({u"openbox"_s, u"xterm"_s, u"dbus-daemon"_s, u"/usr/libexec/at-spi-bus-launcher"_s});
        m_windowManager = std::make_unique<PrivateOpenbox>(display());
        ASSERT_TRUE(m_windowManager->isReady());
        // The helper program and the windows find the accessibility bus
        // through the session bus they inherit.
        m_bus = std::make_unique<PrivateDBus>();
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_bus->address().toLocal8Bit());
        qunsetenv("AT_SPI_BUS_ADDRESS");
        m_accessibilityBus = std::make_unique<PrivateAtspiBus>(*desktopTestServer(), *m_bus);
        m_layers = std::make_unique<DesktopLayers>(display());
        m_keyboard = std::make_unique<XTestKeyboard>(display());
    }

    QString display() const { return desktopTestServer()->display(); }

    std::unique_ptr<FieldsWindow> frontFieldsWindow(const Toolkit& toolkit) {
        auto window =
            std::make_unique<FieldsWindow>(toolkit, privateDesktopEnvironment(*desktopTestServer(), *m_bus));
        EXPECT_TRUE(m_layers->waitUntilFrontmost(window->processID()));
        EXPECT_TRUE(waitForFocusedElement(m_patientElements, window->processID()));
        return window;
    }

    // A live inserter bound at once to the application in front, as a
    // session whose paste target is the dictation-start application makes it.
    std::shared_ptr<AccessibilityStreamingTextInserter> liveInserter(FocusedElements& elements) {
        return AccessibilityStreamingTextInserter::make({m_layers->accessibility, elements, m_layers->applications,
                                                         m_layers->keyboard, QtTimerSource::shared(),
                                                         m_layers->settings},
                                                        false);
    }

    std::unique_ptr<PrivateOpenbox> m_windowManager;
    std::unique_ptr<PrivateDBus> m_bus;
    std::unique_ptr<PrivateAtspiBus> m_accessibilityBus;
    std::unique_ptr<DesktopLayers> m_layers;
    std::unique_ptr<XTestKeyboard> m_keyboard;
    // A bound that a loaded machine never reaches with an application that
    // answers: a late answer must not read as "no element".
    AtspiFocusedElements m_patientElements{QtTimerSource::shared(), kHelper, kHangBound / 4};
    LogCapture m_log;
};

// The same in Qt's fields and GTK's, which delete and tell fields apart
// differently.
class LiveTypingToolkitTest : public LiveTypingIntoApplicationsTest, public ::testing::WithParamInterface<Toolkit> {};

INSTANTIATE_TEST_SUITE_P(Toolkits, LiveTypingToolkitTest, ::testing::Values(kQt, kGtk),
                         [](const ::testing::TestParamInfo<Toolkit>& info) { return std::string(info.param.name); });

// Each new live text reaches the field as a difference: growing, changing
// its end and shrinking. The trigger key is held all along, and no
// character arrives with it.
TEST_P(LiveTypingToolkitTest, eachLiveTextArrivesAsTheFieldsTextWhileTheTriggerIsHeld) {
    const std::unique_ptr<FieldsWindow> window = frontFieldsWindow(GetParam());
    const HeldKey trigger(*m_keyboard, kRightControl);
    const std::shared_ptr<AccessibilityStreamingTextInserter> inserter = liveInserter(m_patientElements);

    typeEachLiveText(*inserter, *window,
                     {u"hello wor"_s, u"hello world"_s, u"hello word"_s, u"hello"_s, u"hello again"_s});
    EXPECT_EQ(runTask(inserter->commitFinalText(u"hello again, world"_s)),
              VoiceTypingLiveInsertionDisposition::completed);
    EXPECT_TRUE(window->waitForText(u"first"_s, u"hello again, world"_s)) << window->text(u"first"_s).toStdString();
    EXPECT_EQ(inserter->fallbackReason(), std::nullopt);
    EXPECT_EQ(window->text(u"second"_s), QString());
}

// A flag and an emoji with a skin tone are one character each: one
// BackSpace removes each whole from a GTK field. (Qt's fields take one
// BackSpace per code point; see docs/design/voice-typing.md.)
TEST_F(LiveTypingIntoApplicationsTest, oneBackSpaceRemovesAFlagOrAToneModifiedEmojiFromAGtkField) {
    const std::unique_ptr<FieldsWindow> window = frontFieldsWindow(kGtk);
    const std::shared_ptr<AccessibilityStreamingTextInserter> inserter = liveInserter(m_patientElements);
    typeEachLiveText(*inserter, *window, {u"hi 👍🏽🇫🇷"_s, u"hi 👍🏽"_s, u"hi "_s, u"hi 🇫🇮"_s, u"hi 🇫🇷👍🏽"_s});
}

// The focus moves to the window's other field between two live texts (Qt's
// bridge serves no ids: the fields are told apart by their place; GTK's by
// their ids): the next text is typed nowhere, and what was typed stays.
TEST_P(LiveTypingToolkitTest, anotherFocusedFieldStopsTheTyping) {
    const std::unique_ptr<FieldsWindow> window = frontFieldsWindow(GetParam());
    const std::shared_ptr<AccessibilityStreamingTextInserter> inserter = liveInserter(m_patientElements);
    EXPECT_TRUE(runTask(inserter->update(u"first words"_s)));
    ASSERT_TRUE(window->waitForText(u"first"_s, u"first words"_s)) << window->text(u"first"_s).toStdString();

    const std::optional<FocusedElement> first = runTask(m_patientElements.focusedElement(window->processID()));
    ASSERT_TRUE(first);
    window->focus(u"second"_s);
    // Until the bus shows the new field, the next update would type into
    // whatever has the focus, as into an application that shows none.
    ASSERT_TRUE(waitForFocusedElement(m_patientElements, window->processID(),
                                      [&](const FocusedElement& element) { return !element.isSameElement(*first); }));
    EXPECT_FALSE(runTask(inserter->update(u"first words and more"_s)));
    EXPECT_EQ(inserter->fallbackReason(), std::optional(u"focused_element_changed"_s));
    EXPECT_TRUE(m_log.contains(u"[VoiceTypingLive] Incremental input stopped: focused_element_changed"_s));
    EXPECT_EQ(runTask(inserter->commitFinalText(u"first words and more"_s)),
              VoiceTypingLiveInsertionDisposition::partialTextPreserved);
    EXPECT_EQ(window->text(u"first"_s), u"first words"_s);
    EXPECT_EQ(window->text(u"second"_s), QString());
}

// xterm knows nothing of AT-SPI: the text goes to the application as a
// whole, and its program receives it.
TEST_F(LiveTypingIntoApplicationsTest, xtermIsTypedIntoAsAWholeApplication) {
    XtermWithCat terminal(display());
    ASSERT_TRUE(terminal.waitUntilReady());
    ASSERT_TRUE(m_layers->waitUntilFrontmost(terminal.processID()));
    // Its answer is none whatever the bound.
    AtspiFocusedElements elements(QtTimerSource::shared(), kHelper);
    const std::shared_ptr<AccessibilityStreamingTextInserter> inserter = liveInserter(elements);

    EXPECT_TRUE(runTask(inserter->update(u"typed into xterm"_s)));
    EXPECT_TRUE(terminal.waitForTyped(u"typed into xterm"_s)) << terminal.typed().toStdString();
    EXPECT_EQ(runTask(inserter->commitFinalText(u"typed into xterm, é ж"_s)),
              VoiceTypingLiveInsertionDisposition::completed);
    EXPECT_TRUE(terminal.waitForTyped(u"typed into xterm, é ж"_s)) << terminal.typed().toStdString();
    EXPECT_EQ(m_log.count(u"[VoiceTypingLive] Using app-scoped input target: focused_element_unavailable"_s), 1);
    EXPECT_EQ(inserter->fallbackReason(), std::nullopt);
}
