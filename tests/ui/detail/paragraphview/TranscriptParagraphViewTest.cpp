// One paragraph of a note's page on the offscreen platform: which layout it
// takes, when its pencil and edit buttons show, what its taps and links
// ask of the page and what the screen reader is offered.
#include "ParagraphSamples.h"

#include "ui/design/AccessibilityLabels.h"
#include "ui/detail/TranscriptParagraphLabels.h"
#include "ui/detail/paragraphs/TranscriptParagraph.h"
#include "ui/qml/design/TranscriptTextDocument.h"
#include "ui/view/QuickViewHarness.h"

#include "support/PrintTo.h"

#include <QAccessible>
#include <QQuickTextDocument>
#include <QTest>
#include <QtNumeric>

#include <gtest/gtest.h>

#include <optional>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// Loads one paragraph into a host QML page on the offscreen platform and checks what it shows,
// counts and reports to the screen reader. A test builds a window from a sample paragraph and root
// properties, finds items by object name, then sends mouse, keyboard or accessibility actions.
// Results come back through the root: taps, saves and edits as counters, played segments as a
// list, typed text as the edit buffer. Input is followed by settle before the root is read, and
// the pointer helpers need an item that exists.
struct ParagraphWindow : QuickViewHarness {
    explicit ParagraphWindow(const TranscriptParagraph& paragraph, QVariantMap properties = {}) {
        properties.insert(u"paragraph"_s, QVariant::fromValue(paragraph));
        // The paragraph is inserted last, into the map's own copy, so it replaces any "paragraph"
        // entry a caller passes. It goes in with the load, so the page has its paragraph from the
        // start.
        load(QUrl::fromLocalFile(QStringLiteral(MURMUR_TEST_SOURCE_DIR "/ParagraphHost.qml")), properties);
    }

    // Whether some item of that name shows: visible through its parents
    // and not faded out.
    bool showing(const QString& name) const {
        // Several items can share a name, so one that shows is enough; hidden or zero-sized ones
        // are passed over.
        for (QQuickItem* found : items(name)) {
            if (found->isVisible() && found->opacity() > 0 && found->width() > 0 && found->height() > 0)
                return true;
        }
        return false;
    }
    // A property the root does not have also reads as 0, so a misspelt name would satisfy a test
    // that expects no calls.
    int hostCount(const char* name) const { return root()->property(name).toInt(); }
    void hover(QQuickItem* item) {
        // The item's centre is mapped to the scene, because the mouse event takes window
        // coordinates while the item's size is in its own.
        QTest::mouseMove(view.get(), item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
        settle();
    }
    // Parks the pointer 5 pixels in from the root's bottom right corner: still in the window, so
    // the move is delivered, but off the paragraph as long as that corner stays free of it.
    void hoverOutside() {
        QTest::mouseMove(view.get(), QPoint(int(root()->width()) - 5, int(root()->height()) - 5));
        settle();
    }
};

// Takes the centre at the time of the call, so a point kept from before a layout change would be
// stale. The item is dereferenced unchecked; callers assert it first where it may be missing.
QPoint centreOf(QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

// The playing band the text view's document marks: {start, end}.
std::pair<int, int> bandOf(QQuickItem* text) {
    // A missing document is reported here and gives {-1, -1}, which matches no expected band, so
    // the test carries on to a plain mismatch instead of a null dereference.
    const auto* document = text->findChild<TranscriptTextDocument*>();
    EXPECT_TRUE(document);
    return document ? std::pair{document->playbackStart(), document->playbackEnd()} : std::pair{-1, -1};
}

} // namespace

// Both samples start at 3725 seconds, which the layouts write differently: the plain one lets
// minutes run past 59 (62:05), the meeting one splits off the hour (1:02:05).
TEST(TranscriptParagraphView, choosesTheMeetingLayoutOnlyForLinesOfTheMeetingForm) {
    ParagraphWindow plain(samplePlainParagraph());
    EXPECT_TRUE(plain.showing(u"segmentTextView"_s));
    EXPECT_FALSE(plain.showing(u"meetingParagraphContent"_s));
    EXPECT_EQ(plain.shown(u"paragraphTimeLabel"_s)->property("text").toString(), u"62:05"_s);

    ParagraphWindow meeting(sampleMeetingParagraph());
    EXPECT_TRUE(meeting.showing(u"meetingParagraphContent"_s));
    EXPECT_FALSE(meeting.showing(u"segmentTextView"_s));
    EXPECT_EQ(meeting.shown(u"paragraphTimeLabel"_s)->property("text").toString(), u"1:02:05"_s);

    // Text of a meeting note that has no line of the form is drawn plain.
    TranscriptParagraph stray = sampleMeetingParagraph();
    stray.text = u"Notes taken after the call."_s;
    ParagraphWindow strayWindow(stray);
    EXPECT_TRUE(strayWindow.showing(u"segmentTextView"_s));
}

TEST(TranscriptParagraphView, namesTheSideWhereItChangesInAMeetingParagraph) {
    TranscriptParagraph paragraph = sampleMeetingParagraph();
    paragraph.text = u"[0:01] Ana: a\n[0:02] Ben: b\n[0:03] Cy: c\n[0:04] Me: d\n[0:05] Me: (silence)"_s;
    ParagraphWindow window(paragraph);
    QList<bool> named;
    for (int line = 0; line < 5; ++line)
        named.append(window.showing(u"meetingLineSpeaker"_s + QString::number(line)));
    EXPECT_EQ(named, (QList<bool>{true, false, false, true, false}));
    QList<double> paddings;
    for (int line = 0; line < 5; ++line)
        paddings.append(window.shown(u"meetingLine"_s + QString::number(line))->property("topPadding").toDouble());
    EXPECT_EQ(paddings, (QList<double>{0, 14, 14, 24, 14}));
    // A silent line shows its own silence item in place of the text item, and still takes part in
    // the side and padding rules as a line of Me.
    EXPECT_TRUE(window.showing(u"meetingLineSilence4"_s));
    EXPECT_FALSE(window.showing(u"meetingLineText4"_s));
}

TEST(TranscriptParagraphView, showsThePencilOnlyWhenEditableAndHoveredOrFocused) {
    struct Case {
        const char* name;
        bool canEdit;
        bool hovered;
        bool focused;
        bool pencil;
    };
    // The pencil needs canEdit together with hover or focus; neither of the two is enough when the
    // paragraph is not editable.
    const Case cases[] = {
        {"editable, untouched", true, false, false, false},
        {"editable, hovered", true, true, false, true},
        {"editable, its time button focused", true, false, true, true},
        {"not editable, hovered", false, true, false, false},
        {"not editable, focused", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParagraphWindow window(samplePlainParagraph(), {{u"canEdit"_s, c.canEdit}});
        // Every case first moves the pointer away, so the untouched and focused cases cannot pass
        // or fail on a hover left from elsewhere.
        window.hoverOutside();
        if (c.hovered)
            window.hover(window.shown(u"segmentTextView"_s));
        if (c.focused) {
            // Focus arrives with the Tab reason, as it would from the keyboard. It goes to the
            // time button, not the pencil, because focus anywhere in the paragraph should bring
            // the pencil up.
            window.shown(u"paragraphTimeButton"_s)->forceActiveFocus(Qt::TabFocusReason);
            window.settle();
        }
        // Looked up with items, since the pencil stays in the tree while it is hidden; its enabled
        // state is what tells whether it is offered.
        EXPECT_EQ(window.items(u"paragraphEditButton"_s).front()->isEnabled(), c.pencil);
    }
}

TEST(TranscriptParagraphView, whileEditingDisablesTheTimeButtonAndOffersSaveBeforeCancel) {
    for (const TranscriptParagraph& paragraph : {samplePlainParagraph(), sampleMeetingParagraph()}) {
        SCOPED_TRACE(paragraph.text.toStdString());
        ParagraphWindow window(paragraph, {{u"canEdit"_s, true}, {u"isEditing"_s, true},
                                           {u"editBuffer"_s, paragraph.text}});
        // The pointer rests on the paragraph and canEdit is true, which would normally bring up
        // the pencil; the check below that it is disabled shows that editing overrides both.
        window.hover(window.shown(u"paragraphTimeButton"_s));
        QQuickItem* time = window.shown(u"paragraphTimeButton"_s);
        EXPECT_FALSE(time->isEnabled());
        EXPECT_FALSE(window.showing(u"segmentTextView"_s));
        EXPECT_FALSE(window.showing(u"meetingParagraphContent"_s));
        QQuickItem* save = window.shown(u"paragraphSaveButton"_s);
        QQuickItem* cancel = window.shown(u"paragraphCancelButton"_s);
        ASSERT_TRUE(save && cancel);
        // Compared in scene coordinates, so the order holds even if the two buttons have different
        // parents.
        EXPECT_LT(save->mapToScene({0, 0}).x(), cancel->mapToScene({0, 0}).x());
        EXPECT_FALSE(window.items(u"paragraphEditButton"_s).front()->isEnabled());
        QQuickItem* editor = window.shown(u"paragraphEditor"_s);
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->property("text").toString(), paragraph.text);

        // All three clicks go out before the counts are read. Save and cancel only ask the page,
        // so the editor must still be open afterwards: the typing below uses the same item.
        QTest::mouseClick(window.view.get(), Qt::LeftButton, {}, centreOf(save));
        QTest::mouseClick(window.view.get(), Qt::LeftButton, {}, centreOf(cancel));
        QTest::mouseClick(window.view.get(), Qt::LeftButton, {}, centreOf(time));
        window.settle();
        EXPECT_EQ(window.hostCount("saves"), 1);
        EXPECT_EQ(window.hostCount("cancels"), 1);
        EXPECT_EQ(window.hostCount("timestampTaps"), 0) << "the disabled time button plays nothing";

        // Typing goes back to the page's buffer.
        QTest::mouseClick(window.view.get(), Qt::LeftButton, {}, centreOf(editor));
        // The click put the cursor somewhere in the middle of the text. Control+End takes it to
        // the very end, past any line breaks, so the "!" is appended and the expected buffer is
        // simply the text plus one character.
        QTest::keyClick(static_cast<QWindow*>(window.view.get()), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(static_cast<QWindow*>(window.view.get()), '!');
        window.settle();
        EXPECT_EQ(window.root()->property("editBuffer").toString(), paragraph.text + u"!"_s);
    }
}

TEST(TranscriptParagraphView, aTapOnAMeetingParagraphPlaysFromItsStartOnce) {
    ParagraphWindow window(sampleMeetingParagraph());
    QQuickItem* content = window.shown(u"meetingParagraphContent"_s);
    ASSERT_TRUE(content);
    QTest::mouseClick(window.view.get(), Qt::LeftButton, {}, centreOf(content));
    window.settle();
    // Exactly one: the click lands on content nested in the paragraph, and must not be counted
    // again on its way out. No segment tap is recorded, because a meeting paragraph plays as a
    // whole.
    EXPECT_EQ(window.hostCount("timestampTaps"), 1);
    EXPECT_TRUE(window.root()->property("segmentTaps").toList().isEmpty());
}

TEST(TranscriptParagraphView, aClickOnAWordPlaysItsSegmentAndOnAJoiningSpaceNothing) {
    ParagraphWindow window(samplePlainParagraph(10));
    auto* text = window.shown(u"segmentTextView"_s);
    ASSERT_TRUE(text);
    // "First part of it. Second part follows. Third and last.": the third
    // segment starts at 39; the space before it at 38.
    const auto pointAt = [&](int position) {
        // positionToRectangle is reached by name because the item is held as a plain QQuickItem.
        // It gives the cursor's rectangle before the character, so 3 pixels to the right lands
        // inside the character instead of on its edge.
        QRectF cursor;
        QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, cursor), Q_ARG(int, position));
        return text->mapToScene(QPointF(cursor.x() + 3, cursor.center().y())).toPoint();
    };
    QTest::mouseClick(window.view.get(), Qt::LeftButton, {}, pointAt(41));
    window.settle();
    // The paragraph starts at 10 seconds and its third segment at 14, so the tap carries the
    // segment's own start, not the paragraph's.
    EXPECT_EQ(window.root()->property("segmentTaps").toList(), (QVariantList{14.0}));

    // The space is narrow, so the click goes only 1 pixel in; the 3 used for letters could come
    // too close to the "T" at 39.
    QRectF space;
    QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, space), Q_ARG(int, 38));
    QTest::mouseClick(window.view.get(), Qt::LeftButton, {},
                      text->mapToScene(QPointF(space.x() + 1, space.center().y())).toPoint());
    window.settle();
    EXPECT_EQ(window.root()->property("segmentTaps").toList().size(), 1) << "the joining space plays nothing";
}

TEST(TranscriptParagraphView, offersTheEditActionOnlyWhenEditableAndAlwaysThePlayAction) {
    for (const bool canEdit : {true, false}) {
        SCOPED_TRACE(canEdit);
        ParagraphWindow window(samplePlainParagraph(), {{u"canEdit"_s, canEdit}});
        QAccessibleInterface* body = QAccessible::queryAccessibleInterface(window.shown(u"paragraphBodyAccessible"_s));
        ASSERT_TRUE(body && body->actionInterface());
        // The screen reader gets the paragraph's whole text as one name, not a piece for each
        // segment.
        EXPECT_EQ(body->text(QAccessible::Name), samplePlainParagraph().text);
        const QString play = TranscriptParagraphTexts::kPlayFromTimestamp.text();
        const QString edit = TranscriptParagraphTexts::kEditTranscription.text();
        // The order matters: edit comes before play when both are offered.
        const QStringList expected = canEdit ? QStringList{edit, play} : QStringList{play};
        EXPECT_EQ(body->actionInterface()->actionNames(), expected);
        // Actions are run by their displayed text, the same string that actionNames lists, so the
        // names and the dispatch must use one source.
        body->actionInterface()->doAction(play);
        if (canEdit)
            body->actionInterface()->doAction(edit);
        window.settle();
        EXPECT_EQ(window.hostCount("timestampTaps"), 1);
        EXPECT_EQ(window.hostCount("beginEdits"), canEdit ? 1 : 0);
    }
}

// Both layouts' time buttons speak the paragraph's position, not the digits
// they show; a time that gives no position is read as its label.
TEST(TranscriptParagraphView, timeButtonSpeaksItsPositionInBothLayouts) {
    // An empty position means the time gives none, and the button's name must then equal the label
    // it shows.
    struct Case {
        const char* name;
        TranscriptParagraph paragraph;
        std::optional<QString> position;
    };
    const Case cases[] = {
        {"plain", samplePlainParagraph(12.4), accessibilityTimestampPosition(12.4)},
        {"meeting", sampleMeetingParagraph(), accessibilityTimestampPosition(3725.9)},
        {"meeting under a minute", sampleMeetingParagraph(u"[00:00:42] Me: Hi"_s, 42.7),
         accessibilityTimestampPosition(42.7)},
        {"meeting without a time", sampleMeetingParagraph(u"[00:00:00] Me: Hi"_s, qQNaN()), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParagraphWindow window(c.paragraph);
        QAccessibleInterface* time = QAccessible::queryAccessibleInterface(window.shown(u"paragraphTimeButton"_s));
        ASSERT_TRUE(time);
        const QString label = window.shown(u"paragraphTimeLabel"_s)->property("text").toString();
        // Without this, an empty label and an empty name would agree in the case that has no time.
        ASSERT_FALSE(label.isEmpty());
        EXPECT_EQ(time->text(QAccessible::Name), c.position.value_or(label));
        EXPECT_EQ(time->role(), QAccessible::Button);
    }
}

TEST(TranscriptParagraphView, marksSearchMatchesAndThePlayingSegments) {
    ParagraphWindow window(samplePlainParagraph(), {{u"searchText"_s, u"part"_s},
                                              {u"isHighlighted"_s, true},
                                              {u"highlightRange"_s, QVariantMap{{u"start"_s, 20}, {u"end"_s, 22}}}});
    QQuickItem* text = window.shown(u"segmentTextView"_s);
    ASSERT_TRUE(text);
    // The range 20 to 22 lies inside "Second part follows.", and the band widens to that whole
    // segment, 18 to 38, with the end exclusive.
    EXPECT_EQ(bandOf(text), std::pair(18, 38));
    const QVariantList marks = text->property("searchMarks").toList();
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks[0].toMap().value(u"start"_s).toInt(), 6);
    EXPECT_EQ(marks[1].toMap().value(u"start"_s).toInt(), 25);

    // The band moves on its own and the search on its own, each leaving the
    // other as it was: "First part of it." is 0–17, "Third and last." 39–54.
    struct Step {
        // The steps share one window and build on each other, so their order counts. For instance,
        // turning the highlight back on gives 39 to 54, because the range from the second step was
        // kept while it was off.
        const char* property;
        QVariant value;
        int bandStart;
        int bandEnd;
        qsizetype marks;
    };
    const Step steps[] = {
        {"highlightRange", QVariantMap{{u"start"_s, 0}, {u"end"_s, 2}}, 0, 17, 2},
        {"highlightRange", QVariantMap{{u"start"_s, 40}, {u"end"_s, 45}}, 39, 54, 2},
        {"isHighlighted", false, 0, 0, 2},
        {"searchText", QString(), 0, 0, 0},
        {"isHighlighted", true, 39, 54, 0},
        {"searchText", u"last"_s, 39, 54, 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.property);
        window.root()->setProperty(step.property, step.value);
        // Read straight after the property is set, with no settling between, so the band and the
        // marks must follow within the same call.
        EXPECT_EQ(bandOf(text), std::pair(step.bandStart, step.bandEnd));
        EXPECT_EQ(text->property("searchMarks").toList().size(), step.marks);
        // The three links, one for each segment, stay whatever is banded or searched; clicks on
        // words depend on them.
        EXPECT_EQ(text->property("links").toList().size(), 3);
    }
}

// Playback bands a page paragraph's segments at its ticks. A piece made
// there was the tick's allocation on the QML heap, and so where the
// collector ran: a segment over a line break takes the pieces the row made.
TEST(TranscriptParagraphView, bandsASegmentOverALineBreakWithThePiecesMadeWithTheRow) {
    ParagraphWindow window(sampleParagraphOf(
        {u"A short start."_s,
         u"Then a segment long enough that at the paragraph's width it runs over the break into its next line."_s}));
    ASSERT_TRUE(window.shown(u"segmentTextView"_s));
    // Taken before playback and including hidden pieces, so the list holds what was made with the
    // row.
    const QList<QQuickItem*> made = window.items(u"playbackBand"_s);
    EXPECT_TRUE(window.shownItems(u"playbackBand"_s).isEmpty()) << "no band before playback";

    window.root()->setProperty("isHighlighted", true);
    // "A short start." ends at 14 and the second segment begins at 15, so 20 to 22 bands the long,
    // wrapped one.
    window.setRootProperty("highlightRange", QVariantMap{{u"start"_s, 20}, {u"end"_s, 22}});
    ASSERT_EQ(window.shownItems(u"playbackBand"_s).size(), 2) << "the segment spans two lines";
    // Compares the item pointers, not just their number: a piece created, replaced or reordered by
    // the highlight would make the lists differ.
    EXPECT_EQ(window.items(u"playbackBand"_s), made);
}
