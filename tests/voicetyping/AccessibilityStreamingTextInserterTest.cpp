#include "voicetyping/AccessibilityStreamingTextInserter.h"

#include "core/OneShotResult.h"
#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/accessibility/FakeFocusedElements.h"
#include "fakes/platform/apps/FakeRunningApplications.h"
#include "fakes/platform/keyboard/FakeKeyEventPoster.h"
#include "fakes/voicetyping/FakeAccessibilityService.h"
#include "platform/keyboard/KeyboardEvents.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "voicetyping/VoiceTypingSettings.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;
using Disposition = VoiceTypingLiveInsertionDisposition;
using FocusSignature = VoiceTypingStreamingTextInserter::FocusSignature;

namespace {

constexpr qint32 kOwnPID = 1;
constexpr qint32 kEditorPID = 200;
constexpr qint32 kOtherPID = 300;

const QString kDelete = u"key:51:0"_s;

FocusedElement field(const QString& path, std::optional<QString> identifier = u"message"_s) {
    FocusedElement element;
    element.busName = u":1.42"_s;
    element.path = path;
    element.role = u"text"_s;
    element.identifier = std::move(identifier);
    element.position = QPointF(100.0, 40.5);
    element.size = QSizeF(300.0, 24.0);
    return element;
}

// A bus that answers nothing until the test releases it, then answers as the
// wrapped fake does.
class HeldFocusedElements final : public FocusedElements {
public:
    explicit HeldFocusedElements(FocusedElements& inner) : m_inner(inner) {}
    QCoro::Task<std::optional<FocusedElement>> focusedElement(qint32 processID) override {
        const std::shared_ptr<OneShotResult<void>> gate = m_gate;
        QObject anchor;
        co_await gate->wait(anchor);
        co_return co_await m_inner.focusedElement(processID);
    }
    void release() { m_gate->resolve(); }

private:
    FocusedElements& m_inner;
    std::shared_ptr<OneShotResult<void>> m_gate = std::make_shared<OneShotResult<void>>();
};

// Delivers the posted calls that resume coroutines after a fake timer fired;
// with the fakes, a resumed coroutine runs to its end inside this.
void deliverPostedCalls() {
    for (int pass = 0; pass < 3; ++pass)
        QCoreApplication::sendPostedEvents();
}

class AccessibilityStreamingTextInserterTest : public ::testing::Test {
protected:
    AccessibilityStreamingTextInserterTest() {
        apps.ownPID = kOwnPID;
        apps.add(kOwnPID, u"com.murmurscribe.app"_s);
        apps.add(kEditorPID, u"org.example.editor"_s);
        apps.add(kOtherPID, u"org.example.other"_s);
        apps.frontmostPID = kEditorPID;
        focus.elements.insert(kEditorPID, field(u"/field/1"_s));
    }

    AccessibilityStreamingTextInserter::Services services(FocusedElements* elements = nullptr) {
        return {accessibility, elements ? *elements : focus, apps, keys, clock, settings};
    }
    std::shared_ptr<AccessibilityStreamingTextInserter> make(bool bindAtKeyRelease = false) {
        return AccessibilityStreamingTextInserter::make(services(), bindAtKeyRelease);
    }
    static bool update(AccessibilityStreamingTextInserter& inserter, const QString& text) {
        return runTask(inserter.update(text));
    }
    static Disposition commit(AccessibilityStreamingTextInserter& inserter, const QString& text) {
        return runTask(inserter.commitFinalText(text));
    }
    QString stopLine(const QString& reason) const { return u"[VoiceTypingLive] Incremental input stopped: "_s + reason; }

public:
    FakeKeyEventPoster keys;
    FakeAccessibilityService accessibility{&keys};
    FakeFocusedElements focus;
    FakeRunningApplications apps;
    FakeClock clock;
    FakeSettingsStore settings;
    LogCapture log;
};

} // namespace

// Only the difference is sent: deletions for the changed characters, then the
// new tail; a character of several code points is one Delete.
TEST_F(AccessibilityStreamingTextInserterTest, sendsOnlyTheDifferenceByCharacter) {
    struct Case {
        QString name;
        QString from;
        QString to;
        QStringList posted;
    };
    const Case cases[] = {
        {u"grows"_s, u"hello wor"_s, u"hello world"_s, {u"char:l"_s, u"char:d"_s}},
        {u"changes its end"_s, u"hello world"_s, u"hello word"_s, {kDelete, kDelete, u"char:d"_s}},
        {u"shrinks to a prefix"_s, u"hello world"_s, u"hello"_s, QStringList(6, kDelete)},
        {u"loses a skin-tone emoji"_s, u"ok 👍🏽"_s, u"ok "_s, {kDelete}},
        {u"loses a flag"_s, u"Paris 🇫🇷"_s, u"Paris "_s, {kDelete}},
        {u"drops an emoji's modifier"_s, u"a👍🏽"_s, u"a👍"_s, {kDelete, u"char:👍"_s}},
        {u"accents its last letter"_s, u"cafe"_s, u"cafe\u0301"_s, {kDelete, u"char:e\u0301"_s}},
        {u"stays the same"_s, u"same"_s, u"same"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const auto inserter = make();
        ASSERT_TRUE(update(*inserter, c.from));
        keys.posted.clear();
        EXPECT_TRUE(update(*inserter, c.to));
        EXPECT_EQ(keys.posted, c.posted);
        EXPECT_EQ(inserter->displayedText(), c.to);
        EXPECT_EQ(inserter->fallbackReason(), std::nullopt);
    }
}

// Typing goes through the Accessibility service with the bound target and
// hands it the first-keystroke action.
TEST_F(AccessibilityStreamingTextInserterTest, typesTheTailThroughTheServiceForTheTarget) {
    const auto inserter = make();
    int firstKeystrokes = 0;
    EXPECT_TRUE(runTask(inserter->update(u"hi"_s, [&firstKeystrokes] { ++firstKeystrokes; })));
    EXPECT_EQ(accessibility.typedTexts, QStringList{u"hi"_s});
    EXPECT_EQ(firstKeystrokes, 1);
    EXPECT_EQ(log.count(u"[VoiceTypingLive] Input target bound on first model update"_s), 0);
}

// The user clicks into another field of the same application: the next
// update stops, types nothing, and what was typed stays.
TEST_F(AccessibilityStreamingTextInserterTest, stopsWhenAnotherFieldOfTheSameApplicationIsFocused) {
    const auto inserter = make();
    ASSERT_TRUE(update(*inserter, u"hello"_s));
    keys.posted.clear();
    focus.elements.insert(kEditorPID, field(u"/field/2"_s, u"subject"_s));

    EXPECT_FALSE(update(*inserter, u"hello there"_s));
    EXPECT_TRUE(keys.posted.isEmpty());
    EXPECT_EQ(inserter->displayedText(), u"hello"_s);
    EXPECT_EQ(inserter->fallbackReason(), u"focused_element_changed"_s);
    EXPECT_EQ(log.count(stopLine(u"focused_element_changed"_s)), 1);

    // Stopped for good, even once the first field has the focus again.
    focus.elements.insert(kEditorPID, field(u"/field/1"_s));
    EXPECT_FALSE(update(*inserter, u"hello there"_s));
    EXPECT_TRUE(keys.posted.isEmpty());
    EXPECT_EQ(log.countStartingWith(u"[VoiceTypingLive] Incremental input stopped: "_s), 1);
    EXPECT_EQ(commit(*inserter, u"hello there"_s), Disposition::partialTextPreserved);
}

// The element is bound from what was focused when the session bound its
// target, not from what the first update sees.
TEST_F(AccessibilityStreamingTextInserterTest, bindsTheElementFocusedAtConstruction) {
    const auto inserter = make();
    focus.elements.insert(kEditorPID, field(u"/field/2"_s, u"subject"_s));
    EXPECT_FALSE(update(*inserter, u"hello"_s));
    EXPECT_EQ(inserter->fallbackReason(), u"focused_element_changed"_s);
    EXPECT_TRUE(keys.posted.isEmpty());
}

// The bus may hand out a new object for the same field: a matching signature
// keeps the target, element identity decides where nothing else can.
TEST_F(AccessibilityStreamingTextInserterTest, recognisesTheBoundFieldBySignatureOrIdentity) {
    FocusedElement bare = field(u"/bare/1"_s, std::nullopt);
    bare.position.reset();
    bare.size.reset();
    FocusedElement bareOther = bare;
    bareOther.path = u"/bare/2"_s;
    FocusedElement moved = field(u"/field/9"_s);
    moved.position = QPointF(0, 0);
    FocusedElement unnamed = field(u"/field/9"_s, u""_s);
    FocusedElement otherRole = field(u"/field/9"_s);
    otherRole.role = u"password text"_s;

    struct Case {
        QString name;
        FocusedElement bound;
        FocusedElement current;
        bool matches;
    };
    const Case cases[] = {
        {u"same object"_s, field(u"/field/1"_s), field(u"/field/1"_s), true},
        {u"new object, same identifier, moved"_s, field(u"/field/1"_s), moved, true},
        {u"new object, other identifier"_s, field(u"/field/1"_s), field(u"/field/9"_s, u"subject"_s), false},
        {u"new object, empty identifier, same geometry"_s, field(u"/field/1"_s), unnamed, true},
        {u"new object, other role"_s, field(u"/field/1"_s), otherRole, false},
        {u"nothing exposed, same object"_s, bare, bare, true},
        {u"nothing exposed, other object"_s, bare, bareOther, false},
        {u"nothing exposed on the bound side"_s, bare, field(u"/field/1"_s), false},
        {u"nothing exposed on the current side"_s, field(u"/field/1"_s), bare, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        focus.elements.insert(kEditorPID, c.bound);
        const auto inserter = make();
        ASSERT_TRUE(update(*inserter, u"a"_s));
        EXPECT_EQ(inserter->matchesBoundFocus(c.current), c.matches);
        focus.elements.insert(kEditorPID, c.current);
        EXPECT_EQ(update(*inserter, u"ab"_s), c.matches);
    }
}

// Geometry is kept in half points, rounded half away from zero; a coordinate
// that is not finite or too large leaves its pair out.
TEST(FocusSignature, capturesGeometryInHalfPoints) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        QPointF position;
        QSizeF size;
        std::optional<qint64> x, y, width, height;
    };
    const Case cases[] = {
        {{10.25, -10.25}, {0.75, 3.0}, 21, -21, 2, 6},
        {{-0.2, 0.24}, {1e18, 4.5}, 0, 0, 2'000'000'000'000'000'000, 9},
        {{nan, 4.0}, {inf, 2.0}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {{1e300, 4.0}, {2.0, -inf}, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {{4.7e18, 1.0}, {2.0, 2.0}, std::nullopt, std::nullopt, 4, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position.x() << "," << c.position.y());
        FocusedElement element;
        element.position = c.position;
        element.size = c.size;
        const FocusSignature signature = FocusSignature::capture(element);
        EXPECT_EQ(signature.positionX, c.x);
        EXPECT_EQ(signature.positionY, c.y);
        EXPECT_EQ(signature.width, c.width);
        EXPECT_EQ(signature.height, c.height);
    }
}

// Without a focused element the whole application is the target: typing
// goes on, and the line is printed once.
TEST_F(AccessibilityStreamingTextInserterTest, typesIntoTheApplicationWhenNoElementIsExposed) {
    focus.elements.clear();
    const auto inserter = make();
    EXPECT_TRUE(update(*inserter, u"one"_s));
    EXPECT_TRUE(update(*inserter, u"one two"_s));
    EXPECT_EQ(keys.typedText(), u"one two"_s);
    EXPECT_EQ(log.count(u"[VoiceTypingLive] Using app-scoped input target: focused_element_unavailable"_s), 1);

    // An element that shows up later is bound then.
    focus.elements.insert(kEditorPID, field(u"/field/1"_s));
    EXPECT_TRUE(update(*inserter, u"one two three"_s));
    EXPECT_EQ(log.count(u"[VoiceTypingLive] Input target bound on first model update"_s), 1);
    focus.elements.insert(kEditorPID, field(u"/field/2"_s, u"subject"_s));
    EXPECT_FALSE(update(*inserter, u"one two three four"_s));
    EXPECT_EQ(inserter->fallbackReason(), u"focused_element_changed"_s);
}

// In frontmost-application mode nothing is typed before the key release,
// and this program in front at release is no target.
TEST_F(AccessibilityStreamingTextInserterTest, bindsAtKeyReleaseOnlyToAnotherApplication) {
    const auto inserter = make(true);
    EXPECT_FALSE(update(*inserter, u"early"_s));
    EXPECT_TRUE(keys.posted.isEmpty());
    EXPECT_EQ(inserter->fallbackReason(), std::nullopt);

    apps.frontmostPID = kOwnPID;
    inserter->bindTargetAtKeyRelease();
    EXPECT_EQ(log.count(stopLine(u"release_target_is_murmurscribe"_s)), 1);
    EXPECT_FALSE(update(*inserter, u"early words"_s));
    EXPECT_EQ(commit(*inserter, u"early words"_s), Disposition::fallbackToAtomicPaste);
    EXPECT_EQ(inserter->fallbackReason(), u"release_target_is_murmurscribe"_s);
    EXPECT_TRUE(keys.posted.isEmpty());
    EXPECT_EQ(focus.queries, 0);
}

TEST_F(AccessibilityStreamingTextInserterTest, bindsTheApplicationInFrontAtKeyRelease) {
    apps.frontmostPID = kOtherPID;
    const auto inserter = make(true);
    apps.frontmostPID = kEditorPID;
    inserter->bindTargetAtKeyRelease();
    EXPECT_EQ(log.count(u"[VoiceTypingLive] Input target bound at key release"_s), 1);
    EXPECT_TRUE(update(*inserter, u"late"_s));
    EXPECT_EQ(keys.typedText(), u"late"_s);

    // A second release changes nothing.
    apps.frontmostPID = kOtherPID;
    inserter->bindTargetAtKeyRelease();
    EXPECT_EQ(log.count(u"[VoiceTypingLive] Input target bound at key release"_s), 1);
}

TEST_F(AccessibilityStreamingTextInserterTest, stopsWithoutAnApplicationInFrontAtKeyRelease) {
    const auto inserter = make(true);
    apps.frontmostPID.reset();
    inserter->bindTargetAtKeyRelease();
    EXPECT_EQ(inserter->fallbackReason(), u"no_frontmost_app_at_release"_s);
    EXPECT_EQ(log.count(stopLine(u"no_frontmost_app_at_release"_s)), 1);
}

// Each way the target can be lost stops with its reason; what was typed
// before stays as it was.
TEST_F(AccessibilityStreamingTextInserterTest, stopsWithTheReasonTheTargetWasLost) {
    struct Case {
        QString reason;
        QString next;
        std::function<void(AccessibilityStreamingTextInserterTest&)> arrange;
    };
    const Case cases[] = {
        {u"accessibility_denied"_s, u"hello there"_s, [](auto& t) { t.accessibility.granted = false; }},
        {u"target_app_changed"_s, u"hello there"_s, [](auto& t) { t.apps.frontmostPID = kOtherPID; }},
        {u"target_app_changed"_s, u"hello there"_s, [](auto& t) { t.apps.frontmostPID.reset(); }},
        {u"delete_failed"_s, u"help"_s, [](auto& t) { t.keys.failAfter = 0; }},
        {u"delete_failed"_s, u"help"_s, [](auto& t) { t.keys.available = false; }},
        {u"target_app_changed"_s, u"h"_s,
         [](auto& t) {
             // Another application comes to the front after the second Delete.
             t.keys.posted.clear();
             t.keys.beforePost = [&t] {
                 if (t.keys.posted.size() == 2)
                     t.apps.frontmostPID = kOtherPID;
             };
         }},
        {u"typing_failed"_s, u"hello there"_s, [](auto& t) { t.keys.failAfter = 2; }},
        {u"target_app_changed"_s, u"hello there"_s,
         [](auto& t) {
             t.accessibility.frontmost = [&t](qint32) {
                 t.apps.frontmostPID = kOtherPID;
                 return false;
             };
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.reason + u" before "_s + c.next).toStdString());
        keys = FakeKeyEventPoster();
        accessibility.granted = true;
        accessibility.frontmost = nullptr;
        apps.frontmostPID = kEditorPID;
        log.clear();
        const auto inserter = make();
        ASSERT_TRUE(update(*inserter, u"hello"_s));
        c.arrange(*this);

        EXPECT_FALSE(update(*inserter, c.next));
        EXPECT_EQ(inserter->fallbackReason(), c.reason);
        EXPECT_EQ(inserter->displayedText(), u"hello"_s);
        EXPECT_EQ(log.count(stopLine(c.reason)), 1);
        EXPECT_EQ(commit(*inserter, c.next), Disposition::partialTextPreserved);
        EXPECT_EQ(inserter->fallbackReason(), c.reason);
    }
}

TEST_F(AccessibilityStreamingTextInserterTest, commitBringsTheTypedTextToTheFinalText) {
    const auto inserter = make();
    ASSERT_TRUE(update(*inserter, u"hello wor"_s));
    EXPECT_EQ(commit(*inserter, u"Hello world."_s), Disposition::completed);
    EXPECT_EQ(inserter->displayedText(), u"Hello world."_s);
    EXPECT_EQ(keys.typedText(), u"hello worHello world."_s);
    EXPECT_EQ(keys.posted.count(kDelete), 9);
    EXPECT_EQ(clock.pendingTimerCount(), 0);
}

// Nothing typed live: the whole text is pasted instead, and an earlier
// reason is what the caller reads.
TEST_F(AccessibilityStreamingTextInserterTest, fallsBackToOnePasteWhenNothingWasTyped) {
    const auto fresh = make();
    EXPECT_EQ(commit(*fresh, u"final"_s), Disposition::fallbackToAtomicPaste);
    EXPECT_EQ(fresh->fallbackReason(), u"no_live_text_inserted"_s);
    EXPECT_EQ(log.countStartingWith(u"[VoiceTypingLive] Incremental input stopped: "_s), 0);

    accessibility.granted = false;
    const auto denied = make();
    EXPECT_FALSE(update(*denied, u"fin"_s));
    EXPECT_EQ(commit(*denied, u"final"_s), Disposition::fallbackToAtomicPaste);
    EXPECT_EQ(denied->fallbackReason(), u"accessibility_denied"_s);
    EXPECT_TRUE(keys.posted.isEmpty());
}

// Return follows 150 ms after the commit, with the Command flag (posted as
// Ctrl) when asked, only while the bound field still has the focus.
TEST_F(AccessibilityStreamingTextInserterTest, submitsWithReturnAfterTheDelay) {
    VoiceTypingSettings::voiceTypingAutoSubmit.write(settings, true);
    struct Case {
        bool useCommand;
        QString posted;
    };
    const Case cases[] = {{false, u"key:36:0"_s}, {true, u"key:36:%1"_s.arg(KeyEventFlags::command, 0, 16)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.posted.toStdString());
        VoiceTypingSettings::voiceTypingAutoSubmitUseCommand.write(settings, c.useCommand);
        const auto inserter = make();
        ASSERT_TRUE(update(*inserter, u"send"_s));
        ASSERT_EQ(commit(*inserter, u"send it"_s), Disposition::completed);
        keys.posted.clear();

        clock.advance(std::chrono::milliseconds(149));
        deliverPostedCalls();
        EXPECT_TRUE(keys.posted.isEmpty());
        clock.advance(std::chrono::milliseconds(1));
        deliverPostedCalls();
        EXPECT_EQ(keys.posted, QStringList{c.posted});
    }
}

TEST_F(AccessibilityStreamingTextInserterTest, skipsTheReturnWhenTheFocusMovedOrTheInserterIsGone) {
    VoiceTypingSettings::voiceTypingAutoSubmit.write(settings, true);
    auto inserter = make();
    ASSERT_TRUE(update(*inserter, u"send"_s));
    ASSERT_EQ(commit(*inserter, u"send it"_s), Disposition::completed);
    keys.posted.clear();
    focus.elements.insert(kEditorPID, field(u"/field/2"_s, u"subject"_s));
    const int queriesBefore = focus.queries;
    clock.advance(std::chrono::milliseconds(150));
    deliverPostedCalls();
    EXPECT_EQ(focus.queries, queriesBefore + 1);
    EXPECT_TRUE(keys.posted.isEmpty());

    focus.elements.insert(kEditorPID, field(u"/field/1"_s));
    inserter = make();
    ASSERT_TRUE(update(*inserter, u"send"_s));
    ASSERT_EQ(commit(*inserter, u"send it"_s), Disposition::completed);
    keys.posted.clear();
    inserter.reset();
    clock.advance(std::chrono::milliseconds(150));
    deliverPostedCalls();
    EXPECT_EQ(clock.pendingTimerCount(), 0);
    EXPECT_TRUE(keys.posted.isEmpty());
}

// An update that arrives while another waits for the bus starts after it,
// against the text that one typed: nothing is typed twice.
TEST_F(AccessibilityStreamingTextInserterTest, takesOverlappingUpdatesInTurn) {
    HeldFocusedElements held(focus);
    const auto inserter = AccessibilityStreamingTextInserter::make(services(&held), false);
    QCoro::Task<bool> first = inserter->update(u"hel"_s);
    QCoro::Task<bool> second = inserter->update(u"hello"_s);
    QCoro::Task<Disposition> committing = inserter->commitFinalText(u"hello!"_s);
    EXPECT_TRUE(keys.posted.isEmpty());
    held.release();

    EXPECT_TRUE(runTask(std::move(first)));
    EXPECT_TRUE(runTask(std::move(second)));
    EXPECT_EQ(runTask(std::move(committing)), Disposition::completed);
    EXPECT_EQ(keys.typedText(), u"hello!"_s);
    EXPECT_EQ(accessibility.typedTexts, (QStringList{u"hel"_s, u"lo"_s, u"!"_s}));
}

TEST_F(AccessibilityStreamingTextInserterTest, factoryMakesAnInserterThatWaitsForTheReleaseWhenAsked) {
    AccessibilityStreamingTextInserterFactory factory(services());
    const std::shared_ptr<VoiceTypingStreamingTextInserter> atRelease = factory.make(true);
    EXPECT_FALSE(runTask(atRelease->update(u"a"_s)));
    const std::shared_ptr<VoiceTypingStreamingTextInserter> atStart = factory.make(false);
    EXPECT_TRUE(runTask(atStart->update(u"a"_s)));
    EXPECT_EQ(keys.typedText(), u"a"_s);
}
