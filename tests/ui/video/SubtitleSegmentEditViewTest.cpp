// A cue row of the video page's list, on the offscreen platform: its two
// states, its clicks and keys, its screen-reader element and the colours of
// its text.
#include "ui/design/DesignColors.h"
#include "ui/design/PlaybackBand.h"
#include "ui/qml/notecard/NoteCardAccessibleItem.h"
#include "ui/video/SubtitleSegmentEditRow.h"
#include "ui/view/QuickViewHarness.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQuickTextDocument>
#include <QSignalSpy>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The keys are the ones the row's marks are read by. The range is half-open and counts UTF-16 code
// units: mark(5, 8, ...) covers units 5, 6 and 7.
QVariantMap mark(int start, int end, bool isCurrent) {
    return {{u"start"_s, start}, {u"end"_s, end}, {u"isCurrent"_s, isCurrent}};
}

// The fixture stands in for the page around the row. The row reports clicks and keys through
// signals, and the tests answer by setting isEditing, isActive, editedText or marks themselves, so
// a signal and the state that follows it can be checked apart.
class SubtitleSegmentEditViewTest : public testing::Test {
protected:
    SubtitleSegmentEditViewTest() { harness.display.setReduceMotion(true); }
    // The body runs before any member is destroyed, so the view and its row go while the harness's
    // display settings and the spies still exist.
    ~SubtitleSegmentEditViewTest() override { harness.view.reset(); }

    // Loads the row with a full set of properties, in which an override replaces the default of
    // the same key. The default start of 65.4321 s has a fraction on purpose: the short label
    // drops it (1:05) and the editing label keeps three digits of it (1:05.432).
    void load(const QVariantMap& overrides = {}) {
        QVariantMap properties{{u"segmentText"_s, u"tea for two"_s},
                               {u"startTime"_s, 65.4321},
                               {u"endTime"_s, 70.0},
                               {u"editedText"_s, QString()},
                               {u"isActive"_s, false},
                               {u"isEditing"_s, false},
                               {u"marks"_s, QVariantList()}};
        properties.insert(overrides);
        harness.loadUi(u"video/SubtitleSegmentEditView.qml"_s, properties, QSize(420, 220));
        // ASSERT works here because load() returns void; a failure leaves load() itself, not the
        // test that called it.
        ASSERT_NE(harness.root(), nullptr);
        // The spies need a living root, so they are made after the view, and a new load() starts
        // them again from zero. The signals are declared in QML and have no C++ member pointer,
        // hence the string form, whose argument types must match exactly.
        seeks = std::make_unique<QSignalSpy>(harness.root(), SIGNAL(seek()));
        edits = std::make_unique<QSignalSpy>(harness.root(), SIGNAL(beginEditing()));
        cancels = std::make_unique<QSignalSpy>(harness.root(), SIGNAL(cancelEditing()));
        saves = std::make_unique<QSignalSpy>(harness.root(), SIGNAL(save()));
        drafts = std::make_unique<QSignalSpy>(harness.root(), SIGNAL(editedTextEdited(QString)));
    }
    void set(const char* name, const QVariant& value) { harness.setRootProperty(name, value); }

    // Null means that no item of that name exists, which lets a test tell a removed item from a
    // hidden one.
    QQuickItem* found(const QString& name) const {
        const QList<QQuickItem*> items = harness.items(name);
        return items.isEmpty() ? nullptr : items.front();
    }
    // isVisible() already takes the item's ancestors into account, while opacity() is the item's
    // own value. A missing item counts as not showing, so an EXPECT_FALSE on this holds for absent
    // and hidden alike.
    bool showing(const QString& name) const {
        QQuickItem* item = found(name);
        return item && item->isVisible() && item->opacity() > 0;
    }
    QString timeLabel() const { return found(u"subtitleRowTime"_s)->property("text").toString(); }
    // The text item wraps its document in a QQuickTextDocument. The tests go through it to the
    // QTextDocument because the character formats can be read there, not from the item's text
    // property.
    QTextDocument* document() const {
        QQuickItem* text = found(u"subtitleRowText"_s);
        auto* quick = text ? text->property("textDocument").value<QQuickTextDocument*>() : nullptr;
        return quick ? quick->textDocument() : nullptr;
    }
    // charFormat() gives the format of the character before the cursor, so the cursor goes one
    // past the wanted unit: for unit 5 it stands at 6. The last valid argument is therefore the
    // text's length less one.
    QTextCharFormat formatAt(int codeUnit) const {
        QTextCursor cursor(document());
        cursor.setPosition(codeUnit + 1);
        return cursor.charFormat();
    }
    // An invalid colour stands for "no mark". Without the hasProperty() check an unmarked
    // character would give the default brush's black, which is a valid colour.
    QColor backgroundAt(int codeUnit) const {
        const QTextCharFormat format = formatAt(codeUnit);
        return format.hasProperty(QTextFormat::BackgroundBrush) ? format.background().color() : QColor();
    }
    NoteCardAccessibleItem* accessible() const {
        return harness.root()->findChild<NoteCardAccessibleItem*>(u"subtitleRowAccessible"_s);
    }
    // Qt's accessibility cache owns the interface, so callers don't delete it.
    QAccessibleInterface* accessibleInterface() const { return QAccessible::queryAccessibleInterface(accessible()); }

    // The point is in scene coordinates. mouseDClick sends a complete first click before the
    // second, so the row sees a single click and then a double one. Settling afterwards lets the
    // row react before the caller counts signals.
    void clickAt(QPointF point, bool twice) {
        if (twice)
            QTest::mouseDClick(harness.view.get(), Qt::LeftButton, Qt::NoModifier, point.toPoint());
        else
            QTest::mouseClick(harness.view.get(), Qt::LeftButton, Qt::NoModifier, point.toPoint());
        harness.settle();
    }
    void clickItem(const QString& name) {
        QQuickItem* item = found(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        clickAt(item->mapToScene(QPointF(item->width() / 2, item->height() / 2)), false);
    }
    // The key goes to the window, which hands it to the item with active focus, so a test must
    // place the focus first.
    void press(Qt::Key key) {
        QTest::keyClick(harness.view.get(), key);
        harness.settle();
    }

    QuickViewHarness harness;
    std::unique_ptr<QSignalSpy> seeks, edits, cancels, saves, drafts;
};

// The cue's text and the draft differ so that each state shows which of the two it reads:
// segmentText in the row, editedText in the editor.
TEST_F(SubtitleSegmentEditViewTest, showsTheStartAndTextThenTurnsIntoAnEditorOfTheDraftWithBothEnds) {
    load({{u"editedText"_s, u"tea for three"_s}});
    EXPECT_EQ(timeLabel(), u"1:05"_s);
    EXPECT_TRUE(showing(u"subtitleRowText"_s));
    EXPECT_EQ(found(u"subtitleEditor"_s), nullptr);
    ASSERT_TRUE(document());
    EXPECT_EQ(document()->toPlainText(), u"tea for two"_s);

    set("isEditing", true);
    // 65.4321 s is one minute and 5.4321 s, so 1:05.432; 70 s gives 1:10.000.
    EXPECT_EQ(timeLabel(), u"1:05.432 \u2192 1:10.000"_s);
    EXPECT_FALSE(showing(u"subtitleRowText"_s));
    QQuickItem* editor = found(u"subtitleEditor"_s);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->property("text").toString(), u"tea for three"_s);
    EXPECT_TRUE(editor->hasActiveFocus()) << "the editor takes the keyboard on the next turn";
    EXPECT_TRUE(showing(u"subtitleEditorCancel"_s));
    EXPECT_TRUE(showing(u"subtitleEditorSave"_s));
    const double scrollerHeight = found(u"subtitleEditorScroller"_s)->height();
    EXPECT_GE(scrollerHeight, 44);
    EXPECT_LE(scrollerHeight, 100);

    // Return types a line break; the draft goes to the page, which owns it.
    press(Qt::Key_End);
    // End has moved the caret behind the last letter, so the break lands at the end of the draft
    // wherever the caret stood at first.
    press(Qt::Key_Return);
    // Fatal, because last() on an empty list is undefined.
    ASSERT_FALSE(drafts->isEmpty());
    // The signal carries the whole new draft, not just the typed character.
    EXPECT_EQ(drafts->last().at(0).toString(), u"tea for three\n"_s);
    // Return on the row itself seeks, so this shows that the editor keeps the key from reaching
    // the row.
    EXPECT_TRUE(seeks->isEmpty());
    EXPECT_TRUE(saves->isEmpty());

    // A long draft scrolls inside an editor of at most 100 points.
    set("editedText", u"line\n"_s.repeated(30));
    // Thirty breaks make 31 lines, far more than fit, so the height must be exactly the upper
    // limit.
    EXPECT_DOUBLE_EQ(found(u"subtitleEditorScroller"_s)->height(), 100);

    // Tab leaves the editor for Cancel, then Save.
    press(Qt::Key_Tab);
    EXPECT_TRUE(found(u"subtitleEditorCancel"_s)->hasActiveFocus());
    press(Qt::Key_Space);
    // The signal is a request: isEditing is still true, so the editor and its buttons stay and Tab
    // can go on to Save.
    EXPECT_EQ(cancels->count(), 1);
    press(Qt::Key_Tab);
    EXPECT_TRUE(found(u"subtitleEditorSave"_s)->hasActiveFocus());
    press(Qt::Key_Space);
    EXPECT_EQ(saves->count(), 1);

    set("isEditing", false);
    EXPECT_EQ(found(u"subtitleEditor"_s), nullptr) << "leaving the editing state removes the editor";
    EXPECT_TRUE(showing(u"subtitleRowText"_s));
}

// Here isEditing is true from the start and never changes, so a row that took the focus just on
// the change from false to true would fail.
TEST_F(SubtitleSegmentEditViewTest, aRowShownWhileEditingFocusesItsEditorToo) {
    load({{u"isEditing"_s, true}, {u"editedText"_s, u"x"_s}});
    QQuickItem* editor = found(u"subtitleEditor"_s);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->hasActiveFocus());
}

// A list places a row as soon as it has made it: a row whose height came
// only later, when its parts were next laid out, would move the rows the
// list had placed and have it lay itself out again for every row it makes.
TEST_F(SubtitleSegmentEditViewTest, aRowHasItsHeightAsSoonAsItIsMade) {
    // This first row is not the one measured; it provides the engine for the component and a root
    // to put the new rows into.
    load();
    QQmlComponent component(harness.view->engine(), QUrl(u"qrc:/Murmurscribe/Ui/video/SubtitleSegmentEditView.qml"_s));
    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "editing" : "showing");
        const QVariantMap properties{{u"width"_s, 420.0},
                                     {u"segmentText"_s, u"a cue long enough to wrap onto a second line of the row "
                                                        u"at this width, and a little further"_s},
                                     {u"startTime"_s, 1.0},
                                     {u"endTime"_s, 2.0},
                                     {u"editedText"_s, u"a draft"_s},
                                     {u"isActive"_s, false},
                                     {u"isEditing"_s, editing},
                                     {u"marks"_s, QVariantList()}};
        // The properties are given at creation, so the width is known when the text is first
        // wrapped. The row belongs to this pointer: setParentItem() below makes the root its
        // visual parent, not its owner.
        std::unique_ptr<QObject> made(component.createWithInitialProperties(properties));
        auto* row = qobject_cast<QQuickItem*>(made.get());
        ASSERT_NE(row, nullptr) << component.errorString().toStdString();
        // Read before the row has a window or a frame has been laid out; a height that came from a
        // later layout would still be missing here.
        const double asMade = row->implicitHeight();
        row->setParentItem(harness.root());
        harness.settle();
        // Without this a row of height 0 both times would pass the comparison below.
        EXPECT_GT(row->implicitHeight(), 40);
        EXPECT_DOUBLE_EQ(asMade, row->implicitHeight());
    }
}

// A click seeks; a double click seeks (its first click) and edits; an
// edited row takes no clicks of its own, on its margin or its text.
TEST_F(SubtitleSegmentEditViewTest, clicksSeekAndADoubleClickAlsoEditsButNotWhileEditing) {
    struct Case {
        const char* where;
        bool twice;
        bool isEditing;
        int seeks;
        int edits;
    };
    // A double click on an unedited row expects one seek, not two: its first click seeks and its
    // second edits. The editing cases click the margin, as the row's text is hidden then.
    const Case cases[] = {
        {"margin", false, false, 1, 0}, {"text", false, false, 1, 0}, {"margin", true, false, 1, 1},
        {"text", true, false, 1, 1},    {"margin", false, true, 0, 0}, {"margin", true, true, 0, 0},
    };
    load();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.where << (c.twice ? " double" : " single")
                                        << (c.isEditing ? " editing" : ""));
        set("isEditing", c.isEditing);
        // One row serves all the cases, so the counts start again in each, after the state is set
        // and before the click.
        seeks->clear();
        edits->clear();
        QQuickItem* text = found(u"subtitleRowText"_s);
        // Worked out anew for each case, because the row's height may change with isEditing. The
        // margin point lies 4 in from the left and bottom edges, clear of the text.
        const QPointF point = std::string_view(c.where) == "text"
                                  ? text->mapToScene(QPointF(10, text->height() / 2))
                                  : QPointF(4, harness.root()->height() - 4);
        clickAt(point, c.twice);
        EXPECT_EQ(seeks->count(), c.seeks);
        EXPECT_EQ(edits->count(), c.edits);
    }
}

TEST_F(SubtitleSegmentEditViewTest, saveIsEnabledOnlyForADraftWithSomethingVisible) {
    struct Case {
        QString draft;
        bool enabled;
    };
    // A draft of spaces, tabs and breaks counts as empty, while one visible letter among them is
    // enough: "\n x \n" can be saved.
    const Case cases[] = {{QString(), false}, {u"  \n\t \n"_s, false}, {u"a"_s, true}, {u"\n x \n"_s, true}};
    load({{u"isEditing"_s, true}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.draft.toStdString());
        set("editedText", c.draft);
        EXPECT_EQ(found(u"subtitleEditorSave"_s)->isEnabled(), c.enabled);
    }
}

// The pencil and the hover fill show under the pointer, never on an edited
// row; the keyboard brings the pencil too, so Tab reaches it.
TEST_F(SubtitleSegmentEditViewTest, thePencilShowsOnlyForAHoveredOrFocusedRowThatIsNotEdited) {
    load();
    // Wherever an earlier test left the pointer, it starts outside the row.
    QTest::mouseMove(harness.view.get(), QPoint(-20, -20));
    harness.settle();
    QQuickItem* fill = found(u"subtitleRowFill"_s);
    ASSERT_NE(fill, nullptr);
    EXPECT_FALSE(showing(u"subtitleRowEditButton"_s));
    // The fill item is there in either state and is hidden by a transparent colour, so its alpha
    // is checked instead of showing().
    EXPECT_EQ(fill->property("color").value<QColor>().alpha(), 0);

    QTest::mouseMove(harness.view.get(), QPoint(200, 60));
    harness.settle();
    EXPECT_TRUE(showing(u"subtitleRowEditButton"_s));
    EXPECT_EQ(fill->property("color").value<QColor>(),
              withOpacity(colorToken(ColorToken::secondaryText).light, 0.08));

    clickItem(u"subtitleRowEditButton"_s);
    EXPECT_EQ(edits->count(), 1);
    EXPECT_TRUE(seeks->isEmpty()) << "the pencil's click is not the row's";

    set("isEditing", true);
    // The pointer still rests on the row after the click, so it is the editing state that hides
    // the pencil and the fill, not a lost hover.
    EXPECT_FALSE(showing(u"subtitleRowEditButton"_s));
    EXPECT_EQ(fill->property("color").value<QColor>().alpha(), 0);

    set("isEditing", false);
    QTest::mouseMove(harness.view.get(), QPoint(-20, -20));
    harness.settle();
    EXPECT_FALSE(showing(u"subtitleRowEditButton"_s));
    // The reason marks this as keyboard focus. The pointer has just left the row, so the pencil
    // can show for the focus alone.
    harness.root()->forceActiveFocus(Qt::TabFocusReason);
    harness.settle();
    EXPECT_TRUE(showing(u"focusRing"_s));
    EXPECT_TRUE(showing(u"subtitleRowEditButton"_s));
}

TEST_F(SubtitleSegmentEditViewTest, theKeyboardSeeksFromTheRowAndEditsFromItsPencil) {
    load();
    harness.root()->forceActiveFocus(Qt::TabFocusReason);
    harness.settle();
    press(Qt::Key_Space);
    press(Qt::Key_Return);
    EXPECT_EQ(seeks->count(), 2);
    EXPECT_TRUE(edits->isEmpty());

    // Tab takes the active focus from the row to the pencil. The pencil must go on showing then,
    // since an item that turns invisible loses the focus it was just given.
    press(Qt::Key_Tab);
    QQuickItem* pencil = found(u"subtitleRowEditButton"_s);
    ASSERT_TRUE(pencil->hasActiveFocus());
    EXPECT_TRUE(showing(u"subtitleRowEditButton"_s));
    press(Qt::Key_Return);
    EXPECT_EQ(edits->count(), 1);
    // Return on the pencil must not travel on to the row, where it would seek a third time.
    EXPECT_EQ(seeks->count(), 2);
}

TEST_F(SubtitleSegmentEditViewTest, theScreenReaderFindsOneButtonThatSeeksOrEditsAndWhileEditingItsParts) {
    load();
    NoteCardAccessibleItem* item = accessible();
    ASSERT_NE(item, nullptr);
    QAccessibleInterface* face = accessibleInterface();
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->role(), QAccessible::Button);
    EXPECT_EQ(face->text(QAccessible::Name), u"1:05, tea for two"_s);
    EXPECT_EQ(face->childCount(), 0) << "one element combining its children";
    ASSERT_NE(face->actionInterface(), nullptr);
    // The lists are compared in order: the edit action comes before the press action.
    EXPECT_EQ(face->actionInterface()->actionNames(),
              (QStringList{u"Edit subtitle"_s, QAccessibleActionInterface::pressAction()}));
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(seeks->count(), 1);
    face->actionInterface()->doAction(u"Edit subtitle"_s);
    EXPECT_EQ(edits->count(), 1);

    set("isEditing", true);
    // The same interface is asked again after the change, so its role, actions and children must
    // follow isEditing without a new query.
    EXPECT_NE(face->role(), QAccessible::Button);
    EXPECT_EQ(face->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
    face->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(seeks->count(), 1) << "the default action does nothing while editing";
    QStringList children;
    for (int i = 0; i < face->childCount(); ++i)
        children.append(face->child(i)->text(QAccessible::Name));
    // The names are looked up without regard to order, and the joined list is printed on failure.
    EXPECT_TRUE(children.contains(u"1:05.432 \u2192 1:10.000"_s)) << children.join(u'|').toStdString();
    EXPECT_TRUE(children.contains(u"Cancel"_s)) << children.join(u'|').toStdString();
    EXPECT_TRUE(children.contains(u"Save"_s)) << children.join(u'|').toStdString();
    // Time, Cancel and Save are three; the fourth child is the editor, whose name is not checked.
    EXPECT_GE(face->childCount(), 4) << "the editor is an element of its own";
}

// The search's marks reach the text in two shades, the selected match's
// stronger; marks come in code units and land on their characters after an
// emoji of four. The playing cue is banded, its marks keep the plain text
// colour, and in the dark look its other words take the accent.
TEST_F(SubtitleSegmentEditViewTest, marksInTwoShadesAndTheBandReachTheText) {
    // "👍🏽 tea or tea": the emoji is four code units, the marks at 5 and 12.
    const QString text = u"\U0001F44D\U0001F3FD tea or tea"_s;
    // Units 0 to 3 are the emoji, 4 is a space, "tea" is 5 to 7, "or" 9 and 10, and the second
    // "tea" 12 to 14, 15 units in all.
    load({{u"segmentText"_s, text},
          {u"marks"_s, QVariantList{mark(5, 8, true), mark(12, 15, false)}}});
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // The look changes on the living row, so the marks and text must take their new colours
        // without a reload. isActive goes back to false because the turn before left it true.
        harness.setDark(dark);
        set("isActive", false);
        ASSERT_TRUE(document());
        // The first and last units of each match are checked, which catches a range that starts
        // late or ends early.
        EXPECT_EQ(backgroundAt(5), subtitleSearchMarkBackground(true, dark));
        EXPECT_EQ(backgroundAt(7), subtitleSearchMarkBackground(true, dark));
        EXPECT_EQ(backgroundAt(12), subtitleSearchMarkBackground(false, dark));
        EXPECT_EQ(backgroundAt(14), subtitleSearchMarkBackground(false, dark));
        EXPECT_FALSE(backgroundAt(9).isValid()) << "between the matches";
        EXPECT_FALSE(backgroundAt(4).isValid()) << "before the first";
        EXPECT_FALSE(PlaybackBandAttribute::isSet(formatAt(9)));

        set("isActive", true);
        const QColor messageText = colorToken(ColorToken::messageText).resolved(dark);
        // The band's format covers the whole cue, first unit to last, marked words included.
        EXPECT_TRUE(PlaybackBandAttribute::isSet(formatAt(0)));
        EXPECT_TRUE(PlaybackBandAttribute::isSet(formatAt(static_cast<int>(text.size()) - 1)));
        EXPECT_EQ(backgroundAt(5), subtitleSearchMarkBackground(true, dark)) << "marks keep their own shade";
        EXPECT_EQ(formatAt(5).foreground().color(), messageText);
        EXPECT_EQ(formatAt(12).foreground().color(), messageText);
        // Unit 9 is the "o" of "or", outside both marks, so it shows the colour of the cue's other
        // words.
        EXPECT_EQ(formatAt(9).foreground().color(), dark ? colorToken(ColorToken::accent).dark : messageText);
        EXPECT_FALSE(harness.shownItems(u"playbackBand"_s).isEmpty());
    }

    set("marks", QVariantList());
    // The cue is still active here, so the shades must go while the band's format stays possible.
    EXPECT_FALSE(backgroundAt(5).isValid());
    EXPECT_FALSE(backgroundAt(12).isValid());

    set("segmentText", QString());
    // isActive is still true, so it is the empty text that takes the band away.
    EXPECT_TRUE(harness.shownItems(u"playbackBand"_s).isEmpty()) << "an empty cue gets no band";
}

} // namespace
