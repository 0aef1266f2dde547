/*
 * Loads the shortcuts page's QML over the view model that the fixture builds and checks it as a
 * user meets it: through key presses, focus, visible items and accessible names. Most tests use a
 * window struct that holds both the fixture and the loaded view, so one step can press a key and
 * the next can read the stored setting or the recorded calls. Tests act by key or by setting the
 * view model, settle, and then look items up by object name. The window must be the focus window
 * before focus or keys mean anything.
 */
#include "ShortcutsPageFixture.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "ui/view/QuickViewHarness.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QTest>

#include <algorithm>
#include <iterator>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The page in a window on the offscreen platform, tall enough to show all
// of it.
struct ShortcutsPageWindow : QuickViewHarness {
    // The fixture is a member, so it is complete before the body hands its page to QML. The view
    // gets a plain pointer while the fixture keeps ownership; calling the fixture's remake() here
    // would destroy the page the view was given.
    explicit ShortcutsPageWindow(bool trusted = true) : fixture(trusted) {
        loadUi(u"shortcuts/ShortcutsContentView.qml"_s, {{u"viewModel"_s, QVariant::fromValue(fixture.page.get())}},
               QSize(900, 1600));
        // Keyboard focus inside a window counts only once the window itself is active, and
        // activation arrives through the event loop, hence the wait.
        view->requestActivate();
        EXPECT_TRUE(spinUntil([this] { return QGuiApplication::focusWindow() == view.get(); }));
    }
    // Members are destroyed before the base class, so without this reset the page would go first
    // and the view's bindings would outlive it.
    ~ShortcutsPageWindow() { view.reset(); }

    // Settles after the key, so that the caller can check the result on its next line.
    void press(int key) {
        QTest::keyClick(view.get(), Qt::Key(key));
        settle();
    }
    // An empty result means that no item has focus or that the focused item has no object name.
    QString focused() const {
        QQuickItem* item = view->activeFocusItem();
        return item ? item->objectName() : QString();
    }
    QString text(const QString& name) const {
        QQuickItem* found = item(name);
        return found ? found->property("text").toString() : QString();
    }

    ShortcutsPageFixture fixture;
};

} // namespace

// By default the trigger-key settings, the warning and the send key are
// hidden and the recorder block shows; the switches, by Space, bring each
// part in and out and store their value.
TEST(ShortcutsContentView, theSwitchesShowAndHideTheirSettings) {
    // Starts without the grant, because the warning asked for below shows only when dictation is
    // on and access is missing.
    ShortcutsPageWindow w(/*trusted=*/false);
    EXPECT_FALSE(w.shows(u"triggerKeySettings"_s));
    EXPECT_FALSE(w.shows(u"permissionWarningView"_s));
    EXPECT_FALSE(w.shows(u"sendKeyRow"_s));
    EXPECT_TRUE(w.shows(u"toggleRecorderBlock"_s));

    // Focus is set directly, which keeps this test independent of the tab order; the Space that
    // follows still goes through real key handling.
    w.item(u"fnKeyDictationSwitch"_s)->forceActiveFocus(Qt::TabFocusReason);
    w.press(Qt::Key_Space);
    EXPECT_TRUE(w.fixture.fnStoredOn());
    EXPECT_TRUE(w.shows(u"triggerKeySettings"_s));
    EXPECT_TRUE(w.shows(u"permissionWarningView"_s));
    EXPECT_FALSE(w.item(u"fnSummaryRow"_s)->property("isEnabled").toBool());

    w.item(u"autoSubmitSwitch"_s)->forceActiveFocus(Qt::TabFocusReason);
    w.press(Qt::Key_Space);
    EXPECT_TRUE(w.shows(u"sendKeyRow"_s));
    // The first Tab enters the send key row and the second moves on within it. The segments share
    // one object name, so the name cannot tell which one has focus; the flag stored as true after
    // Space does.
    w.press(Qt::Key_Tab);
    w.press(Qt::Key_Tab);
    ASSERT_EQ(w.focused(), u"segment"_s);
    w.press(Qt::Key_Space);
    EXPECT_TRUE(w.fixture.rig.settings.boolValue(u"voiceTypingAutoSubmitUseCommand"_s, false));

    w.item(u"keyboardShortcutsSwitch"_s)->forceActiveFocus(Qt::TabFocusReason);
    w.press(Qt::Key_Space);
    EXPECT_FALSE(w.shows(u"toggleRecorderBlock"_s));
    QQuickItem* global = w.item(u"globalSummaryRow"_s);
    EXPECT_EQ(global->property("shortcut").toString(), u"—"_s);
    EXPECT_FALSE(global->property("isEnabled").toBool());
    // The fixture's callback only notes the call, so exactly one "off" shows that one key press
    // gave one request.
    EXPECT_EQ(w.fixture.stateCalls, QStringList{u"off"_s});
}

// Tab walks the page's controls in reading order.
TEST(ShortcutsContentView, tabWalksTheControlsInReadingOrder) {
    ShortcutsPageWindow w;
    // Dictation on brings the trigger key recorder into the chain. The grant is present, so no
    // warning adds a stop, and auto-submit stays off, so its segments are absent too.
    w.fixture.page->setFnKeyDictationEnabled(true);
    w.settle();
    w.item(u"fnKeyDictationSwitch"_s)->forceActiveFocus(Qt::TabFocusReason);
    // The recorder button is listed twice because the toggle and the copy section each have one
    // under the same object name.
    const QStringList expected{
        u"fnKeyDictationSwitch"_s, u"modifierKeyRecorderButton"_s, u"preferBuiltInMicSwitch"_s,
        u"pasteTargetPicker"_s,    u"spokenPunctuationSwitch"_s,   u"autoSubmitSwitch"_s,
        u"keyboardShortcutsSwitch"_s, u"shortcutRecorderButton"_s, u"shortcutRowAction"_s,
        u"resetToDefaultButton"_s, u"shortcutRecorderButton"_s,
    };
    QStringList stops;
    for (int step = 0; step < expected.size(); ++step) {
        // The name is read before Tab is pressed, so the first stop is the starting switch. With
        // eleven entries the eleventh Tab leaves the last control and must wrap to the first.
        stops.append(w.focused());
        w.press(Qt::Key_Tab);
    }
    EXPECT_EQ(stops, expected);
    EXPECT_EQ(w.focused(), u"fnKeyDictationSwitch"_s) << "round again to the first";
}

// The switches carry their row's title as their name; section titles are
// headings, and the warning's icon says nothing.
TEST(ShortcutsContentView, screenReadersHearTheTitlesAndHeadings) {
    ShortcutsPageWindow w(/*trusted=*/false);
    w.fixture.page->setFnKeyDictationEnabled(true);
    w.settle();
    QAccessibleInterface* fnSwitch = QAccessible::queryAccessibleInterface(w.item(u"fnKeyDictationSwitch"_s));
    ASSERT_TRUE(fnSwitch);
    EXPECT_EQ(fnSwitch->text(QAccessible::Name), u"Enable trigger key dictation"_s);
    QStringList headings;
    for (QQuickItem* item : w.items(QString())) {
        // The query gives null for an item with no accessible interface, so the pointer is tested
        // before its role.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
        if (face && face->role() == QAccessible::Heading)
            headings.append(face->text(QAccessible::Name));
    }
    EXPECT_EQ(headings, (QStringList{u"Trigger Key Dictation"_s, u"Global Keyboard Shortcut"_s,
                                     u"Copy Last Transcription"_s, u"Shortcuts Summary"_s}));
    QAccessibleInterface* warning = QAccessible::queryAccessibleInterface(w.item(u"permissionWarningView"_s));
    ASSERT_TRUE(warning);
    QStringList spoken;
    for (int child = 0; child < warning->childCount(); ++child)
        spoken.append(warning->child(child)->text(QAccessible::Name));
    // The icon is itself a text character, so it could slip into a name. Joining the names lets
    // one search cover all the direct children.
    EXPECT_FALSE(spoken.join(u' ').contains(QChar(0xF026))) << spoken.join(u" | ").toStdString();
    EXPECT_TRUE(spoken.contains(u"Keyboard access is not available"_s)) << spoken.join(u" | ").toStdString();
}

// Tab to a control below the visible part brings it into sight.
TEST(ShortcutsContentView, tabScrollsTheFocusedControlIntoSight) {
    // Declared before the harness and therefore destroyed after it, so the page outlives the view.
    // The window is built by hand because this test needs one 400 high, too short to show the
    // whole page.
    ShortcutsPageFixture fixture;
    QuickViewHarness w;
    w.loadUi(u"shortcuts/ShortcutsContentView.qml"_s, {{u"viewModel"_s, QVariant::fromValue(fixture.page.get())}},
             QSize(900, 400));
    w.view->requestActivate();
    ASSERT_TRUE(spinUntil([&] { return QGuiApplication::focusWindow() == w.view.get(); }));
    auto* scroll = w.item<QQuickItem>(u"shortcutsScroll"_s);
    w.item(u"keyboardShortcutsSwitch"_s)->forceActiveFocus(Qt::TabFocusReason);
    w.settle();
    QStringList reached;
    // Four Tabs from the global switch pass the toggle recorder, its row action and the reset
    // button, and end on the copy section's recorder.
    for (int step = 0; step < 4; ++step) {
        QTest::keyClick(w.view.get(), Qt::Key_Tab);
        w.settle();
        QQuickItem* focused = w.view->activeFocusItem();
        ASSERT_TRUE(focused);
        reached.append(focused->objectName());
        // The rectangle is expressed in the scroll area's coordinates, where 0 is its upper edge
        // and its height the lower one. A control that is only partly scrolled in fails one of the
        // two checks.
        const QRectF inView = focused->mapRectToItem(scroll, QRectF(0, 0, focused->width(), focused->height()));
        EXPECT_GE(inView.top(), 0) << focused->objectName().toStdString();
        EXPECT_LE(inView.bottom(), scroll->height()) << focused->objectName().toStdString();
    }
    EXPECT_EQ(reached.last(), u"shortcutRecorderButton"_s);
}

namespace {

// The other system's key symbols, and the doubled colon of a row title that
// ends in one named "title: value".
using K = FakeKeyboardKeymap;

bool namesOtherSystemsKeys(const QString& text) {
    // Each symbol is a single UTF-16 unit, so comparing one QChar at a time finds it. A symbol
    // that needs a surrogate pair would have to be searched for as a string.
    static const QString kSymbols = u"⌘⌥⌃⇧↩"_s;
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return kSymbols.contains(c); }) ||
           text.contains(u"::"_s);
}

} // namespace

// Every text the page shows or names, and the refusals it shows, name the
// keys as this keyboard labels them; the send key's longer segment fits.
TEST(ShortcutsContentView, everyTextNamesTheKeysOfThisKeyboard) {
    ShortcutsPageWindow w;
    // Both options are switched on so that the parts they hide are on screen; the walk below skips
    // whatever is invisible.
    w.fixture.page->setFnKeyDictationEnabled(true);
    w.fixture.page->setAutoSubmitEnabled(true);
    w.settle();
    ASSERT_TRUE(w.shows(u"sendKeyRow"_s));
    ASSERT_TRUE(w.shows(u"toggleRecorderBlock"_s));

    QStringList read;
    // Walks the item tree breadth first. Children are queued even for a hidden item, but
    // isVisible() is also false under a hidden parent, so their texts are left out as well.
    QList<QQuickItem*> pending{w.view->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeFirst();
        pending.append(item->childItems());
        if (!item->isVisible())
            continue;
        // An item without a text property gives an invalid variant, which the type check drops.
        const QVariant shown = item->property("text");
        if (shown.metaType() == QMetaType::fromType<QString>())
            read.append(shown.toString());
        if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item)) {
            read.append(face->text(QAccessible::Name));
            read.append(face->text(QAccessible::Description));
        }
    }
    FakeDialogService& dialogs = w.fixture.dialogs;
    // Two combinations the recorder refuses, each with an alert. The first alert is closed before
    // the next key is recorded, and both messages can still be read by index afterwards.
    w.fixture.record(*w.fixture.page->toggleRecorder(), K::kQ, Qt::ControlModifier);
    ASSERT_EQ(dialogs.count(), 1);
    dialogs.press(0);
    w.fixture.record(*w.fixture.page->toggleRecorder(), K::kEscape, {});
    ASSERT_EQ(dialogs.count(), 2);
    dialogs.press(0);
    for (qsizetype i = 0; i < dialogs.count(); ++i)
        read.append(dialogs.alert(i).message);
    read.removeAll(QString());

    QStringList wrong;
    std::copy_if(read.cbegin(), read.cend(), std::back_inserter(wrong), namesOtherSystemsKeys);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u" | ").toStdString();
    // These texts must be present, since a walk that collected nothing would also find nothing
    // wrong.
    for (const QString& expected : {u"Toggle Recording: Ctrl+0"_s, u"Reset: Toggle Recording"_s,
                                    u"Reset to Default (Ctrl+0)"_s, u"Return"_s, u"Ctrl+Return"_s})
        EXPECT_TRUE(read.contains(expected)) << expected.toStdString();

    for (QQuickItem* segment : w.items(u"segment"_s)) {
        auto* label = segment->property("contentItem").value<QQuickItem*>();
        ASSERT_TRUE(label);
        // Keeps 4 units free in the segment: one 80 wide takes a label of at most 76.
        EXPECT_LE(label->implicitWidth(), segment->width() - 4) << label->property("text").toString().toStdString();
    }
}
