/*
 * Runs the focused-element lookup against real windows in a private desktop session: X server,
 * session bus and accessibility bus. An AtspiFocusedElements object passes each question to a
 * helper program and gives the element, or none when the helper fails or the application is
 * silent. The Qt and GTK windows share the parameterized tests; the remaining ones cover an
 * application off the bus, a missing bus and a helper that cannot start or ends early. The session
 * must exist before a helper starts, since the helper inherits its environment.
 */
#include "platform/accessibility/AtspiFocusedElements.h"

#include "FocusedFieldsWindow.h"

#include "core/Clock.h"
#include "support/HangBound.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/PrivateDesktopSession.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kHelper = QStringLiteral(ATSPI_HELPER_PATH);

// The test's own desktop session: X server, session bus and accessibility
// bus, which the helper program finds through the environment it inherits.
// One per process, made before the first question and ended with the run.
struct AtspiSession {
    // The display and the session bus are members, so they are up before this body runs. Their
    // addresses go into this process's environment for the helpers started later.
    // AT_SPI_BUS_ADDRESS is removed because an inherited value would lead to the accessibility bus
    // of the surrounding desktop.
    AtspiSession() {
        qputenv("DISPLAY", display.display().toLocal8Bit());
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toLocal8Bit());
        qunsetenv("AT_SPI_BUS_ADDRESS");
        accessibilityBus = std::make_unique<PrivateAtspiBus>(display, bus);
    }

    // Members are destroyed in reverse order, so the accessibility bus ends before the display and
    // the session bus it was made from.
    PrivateXvfb display;
    PrivateDBus bus;
    std::unique_ptr<PrivateAtspiBus> accessibilityBus;
};

std::unique_ptr<AtspiSession> g_session;

AtspiSession& session() {
    if (!g_session)
        g_session = std::make_unique<AtspiSession>();
    return *g_session;
}

class EndAtspiSession final : public ::testing::Environment {
public:
    void TearDown() override { g_session.reset(); }
};
// Registered during static initialization, before the tests run. GoogleTest owns the object and
// deletes it, so it must not be deleted here. Its TearDown ends the session after the last test,
// not during static destruction; if no test asked for a session, the reset does nothing.
[[maybe_unused]] const ::testing::Environment* const kEndAtspiSession =
    ::testing::AddGlobalTestEnvironment(new EndAtspiSession);

class AtspiFocusedElementsTest : public ::testing::TestWithParam<Toolkit> {
protected:
    // Calling session() here sets up the buses and the environment before the window starts and
    // before the first question is asked.
    void SetUp() override {
        m_window = std::make_unique<FieldsWindow>(GetParam(), privateDesktopEnvironment(session().display, session().bus));
    }
    void TearDown() override { m_window.reset(); }

    // For a toolkit that serves identifiers, first gives firstField; for another, the expected
    // value is an absent identifier, not an empty one.
    std::optional<QString> identifier(const QString& field) const {
        return GetParam().servesIdentifiers ? std::optional<QString>(field + u"Field"_s) : std::nullopt;
    }

    std::optional<FocusedElement> waitForFocusedElement(AtspiFocusedElements& elements) {
        return ::waitForFocusedElement(elements, m_window->processID());
    }

    // A bound that a loaded machine never reaches with an application that
    // answers.
    AtspiFocusedElements m_patientElements{QtTimerSource::shared(), kHelper, kHangBound / 4};
    std::unique_ptr<FieldsWindow> m_window;
};

INSTANTIATE_TEST_SUITE_P(Toolkits, AtspiFocusedElementsTest, ::testing::Values(kQt, kGtk),
                         [](const ::testing::TestParamInfo<Toolkit>& info) { return std::string(info.param.name); });

TEST_P(AtspiFocusedElementsTest, findsTheFocusedFieldWithItsRoleAndScreenRectangle) {
    const std::optional<FocusedElement> element = waitForFocusedElement(m_patientElements);
    ASSERT_TRUE(element.has_value());

    EXPECT_FALSE(element->busName.isEmpty());
    EXPECT_FALSE(element->path.isEmpty());
    EXPECT_EQ(element->role, u"text"_s);
    EXPECT_EQ(element->subrole, std::nullopt);
    EXPECT_EQ(element->identifier, identifier(u"first"_s));
    const auto [position, size] = m_window->geometry(u"first"_s);
    EXPECT_EQ(element->position, position);
    EXPECT_EQ(element->size, size);
}

TEST_P(AtspiFocusedElementsTest, tellsTheOtherFieldApartAndKnowsEachFieldAgain) {
    const std::optional<FocusedElement> first = waitForFocusedElement(m_patientElements);
    ASSERT_TRUE(first.has_value());
    // Asked once without waiting: the focus has not moved, so the same element must come back at
    // the first attempt.
    const std::optional<FocusedElement> firstAgain = runTask(m_patientElements.focusedElement(m_window->processID()));
    ASSERT_TRUE(firstAgain.has_value());
    EXPECT_TRUE(firstAgain->isSameElement(*first));
    EXPECT_EQ(*firstAgain, *first);

    m_window->focus(u"second"_s);
    // The focus change reaches the accessibility bus some time after focus() is called, so an
    // early answer may still name the first field. The predicate skips such answers by identity.
    const std::optional<FocusedElement> second =
        ::waitForFocusedElement(m_patientElements, m_window->processID(),
                                [&](const FocusedElement& element) { return !element.isSameElement(*first); });
    ASSERT_TRUE(second.has_value());
    EXPECT_FALSE(second->isSameElement(*first));
    EXPECT_EQ(second->busName, first->busName);
    EXPECT_EQ(second->role, u"text"_s);
    EXPECT_EQ(second->identifier, identifier(u"second"_s));
    const auto [position, size] = m_window->geometry(u"second"_s);
    EXPECT_EQ(second->position, position);
    EXPECT_EQ(second->size, size);

    m_window->focus(u"first"_s);
    // The wait asks only for an element other than the second. That it is the first field again,
    // and not some third element, is checked below.
    const std::optional<FocusedElement> firstOnceMore =
        ::waitForFocusedElement(m_patientElements, m_window->processID(),
                                [&](const FocusedElement& element) { return !element.isSameElement(*second); });
    ASSERT_TRUE(firstOnceMore.has_value());
    EXPECT_TRUE(firstOnceMore->isSameElement(*first));
}

TEST(AtspiFocusedElementsWithoutAccessibility, answersNoneForAnApplicationThatIsNotOnTheBus) {
    // The bus works: a window's field is found.
    const FieldsWindow window(kQt, privateDesktopEnvironment(session().display, session().bus));
    // Shows that the session can answer at all; otherwise the none expected for xterm could come
    // from a broken bus.
    AtspiFocusedElements patient(QtTimerSource::shared(), kHelper, kHangBound / 4);
    ASSERT_TRUE(waitForFocusedElement(patient, window.processID()).has_value());

    // xterm draws its own window and knows nothing of AT-SPI.
    QProcess terminal;
    terminal.setProcessEnvironment(privateDesktopEnvironment(session().display, session().bus));
    terminal.setStandardOutputFile(QProcess::nullDevice());
    terminal.setStandardErrorFile(QProcess::nullDevice());
    // cat waits for input, which keeps the terminal open while the question is asked.
    terminal.start(u"xterm"_s, {u"-e"_s, u"cat"_s});
    ASSERT_TRUE(terminal.waitForStarted(kHangBoundMs));
    AtspiFocusedElements elements(QtTimerSource::shared(), kHelper);
    EXPECT_EQ(runTask(elements.focusedElement(static_cast<qint32>(terminal.processId()))), std::nullopt);
    EXPECT_EQ(runTask(elements.focusedElement(0)), std::nullopt);
    terminal.kill();
    terminal.waitForFinished(kHangBoundMs);
}

TEST_P(AtspiFocusedElementsTest, answersNoneWithinTheBoundWhileTheApplicationIsSilentAndFindsItAgainAfter) {
    ASSERT_TRUE(waitForFocusedElement(m_patientElements).has_value());

    m_window->stop();
    // Uses the constructor's default bound, since m_patientElements would wait a quarter of the
    // hang bound for each silent question.
    AtspiFocusedElements elements(QtTimerSource::shared(), kHelper);
    // Answered (none) although the application never replies; runTask
    // fails the test on a hang.
    EXPECT_EQ(runTask(elements.focusedElement(m_window->processID())), std::nullopt);
    // A question after a silent one is not held up by it.
    EXPECT_EQ(runTask(elements.focusedElement(m_window->processID())), std::nullopt);

    m_window->resume();
    EXPECT_TRUE(waitForFocusedElement(m_patientElements).has_value());
}

// Without an accessibility bus the layer answers none and says so once. It
// runs in a program of its own, with the environment of a session without
// one.
TEST(AtspiFocusedElementsWithoutBus, answersNoneAndLogsOnce) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    PrivateXvfb display;
    // This session bus runs but has no accessibility service to offer, so the second case fails
    // one step later than the first, whose socket path does not exist.
    PrivateDBus bareBus(PrivateDBus::Services::none);
    struct Case {
        const char* name;
        QString sessionBus;
        QString reason;
    };
    const Case cases[] = {
        {"no session bus", u"unix:path="_s + folder.filePath(u"missing"_s), u"no_session_bus"_s},
        {"no accessibility bus on the session bus", bareBus.address(),
         u"org.freedesktop.DBus.Error.ServiceUnknown"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment environment = privateDesktopEnvironment(display, bareBus);
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, c.sessionBus);
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.start(QStringLiteral(FOCUSED_ELEMENT_PROBE_PATH), {QString::number(display.processId()), u"2"_s});
        ASSERT_TRUE(probe.waitForFinished(kHangBoundMs));
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
        const QStringList lines = QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        // The whole output is compared: the reason comes once, before the first answer, and both
        // questions still get their none.
        const QStringList expected{
            u"[AtspiFocusedElements] no accessibility bus reason=%1; focused elements are not read"_s.arg(c.reason),
            u"none"_s,
            u"none"_s,
        };
        EXPECT_EQ(lines, expected);
    }
}

// Without its helper a question gives none at once, not at its bound (here
// longer than runTask waits), and the next question tries again.
TEST(AtspiFocusedElementsWithoutHelper, answersNoneWhenTheHelperCannotStartAndLogsOnce) {
    LogCapture log;
    AtspiFocusedElements elements(QtTimerSource::shared(), u"/nonexistent/murmurscribe-atspi"_s, kHangBound * 2);
    EXPECT_EQ(runTask(elements.focusedElement(1)), std::nullopt);
    EXPECT_EQ(runTask(elements.focusedElement(1)), std::nullopt);
    // Both questions try to start the helper, but the failure is logged once.
    EXPECT_EQ(log.count(u"[AtspiFocusedElements] helper could not be started program=/nonexistent/murmurscribe-atspi"_s), 1);
}

TEST(AtspiFocusedElementsWithoutHelper, answersNoneWhenTheHelperEndsAndStartsItAgain) {
    LogCapture log;
    // Ends at once, before it answers anything.
    AtspiFocusedElements elements(QtTimerSource::shared(), u"/bin/true"_s, kHangBound * 2);
    EXPECT_EQ(runTask(elements.focusedElement(1)), std::nullopt);
    EXPECT_EQ(runTask(elements.focusedElement(1)), std::nullopt);
    // Two endings for two questions: the second question started a new helper. Unlike a failed
    // start, an ended helper is logged every time here.
    EXPECT_EQ(log.count(u"[AtspiFocusedElements] helper ended exitCode=0 crashed=false"_s), 2);
}

} // namespace
