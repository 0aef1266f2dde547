// One paragraph of a note's page in a real window, driven by the user's
// mouse and keyboard through the X server: clicks on its words and on the
// spaces between them, a drag that selects, the pointer's shape over a
// word, and the Tab stops with their focus rings.
#include "ParagraphOnXvfb.h"
#include "ParagraphSamples.h"

#include "support/PrintTo.h"

#include <QCursor>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class TranscriptParagraphViewOnXvfb : public ParagraphOnXvfb {
protected:
    // A point inside the character at `position` of the paragraph's text,
    // `inset` pixels from its leading edge, on its line's middle.
    QPointF pointAt(QQuickItem* text, int position, qreal inset = 3) {
        QRectF cursor;
        QMetaObject::invokeMethod(text, "positionToRectangle", Q_RETURN_ARG(QRectF, cursor), Q_ARG(int, position));
        return QPointF(cursor.x() + inset, cursor.center().y());
    }

    // The Tab stop that has the keyboard, by the name of the nearest named
    // item from it.
    QString focusedStop() const {
        for (QQuickItem* item = view->activeFocusItem(); item; item = item->parentItem()) {
            if (!item->objectName().isEmpty())
                return item->objectName();
        }
        return u"<none>"_s;
    }
    // Exactly one focus ring shows and it is the focused stop's (or the
    // frame's around it); why not, when it is not.
    QString focusRingProblem() const {
        QList<QQuickItem*> rings;
        for (QQuickItem* ring : items(u"focusRing"_s)) {
            if (ring->isVisible() && ring->opacity() > 0 && ring->width() > 0 && ring->height() > 0)
                rings.append(ring);
        }
        if (rings.size() != 1)
            return u"%1 focus rings show"_s.arg(rings.size());
        const QQuickItem* owner = rings.front()->parentItem();
        for (const QQuickItem* item = view->activeFocusItem(); item; item = item->parentItem()) {
            if (item == owner)
                return {};
        }
        return u"the ring is on "_s + owner->objectName();
    }
    // Tab `count` times, naming each stop reached and checking its ring.
    QStringList tabStops(int count) {
        QStringList stops;
        for (int step = 0; step < count; ++step) {
            tap(X11Key::tab);
            stops.append(focusedStop());
            const QString problem = focusRingProblem();
            EXPECT_TRUE(problem.isEmpty()) << stops.constLast().toStdString() << ": " << problem.toStdString();
        }
        return stops;
    }
    Qt::CursorShape cursorShape() const { return view->cursor().shape(); }
};

} // namespace

TEST_F(TranscriptParagraphViewOnXvfb, aClickOnAWordPlaysItsSegmentAndOnAJoiningSpaceNothing) {
    show(samplePlainParagraph(10));
    QQuickItem* text = shown(u"segmentTextView"_s);
    ASSERT_NE(text, nullptr);
    clickAt(text, pointAt(text, 41));
    EXPECT_EQ(root()->property("segmentTaps").toList(), (QVariantList{14.0})) << "the third segment's start";

    clickAt(text, pointAt(text, 38, 1));
    EXPECT_EQ(root()->property("segmentTaps").toList().size(), 1) << "the joining space plays nothing";
    clickAt(text, pointAt(text, 2));
    EXPECT_EQ(root()->property("segmentTaps").toList(), (QVariantList{14.0, 10.0})) << "the first segment's start";
    EXPECT_EQ(hostCount("timestampTaps"), 0);
}

TEST_F(TranscriptParagraphViewOnXvfb, aDragAcrossWordsSelectsThemAndPlaysNothing) {
    show(samplePlainParagraph(10));
    QQuickItem* text = shown(u"segmentTextView"_s);
    ASSERT_NE(text, nullptr);
    moveTo(text, pointAt(text, 6));
    press();
    for (int position : {9, 14, 22, 30, 44})
        moveTo(text, pointAt(text, position));
    release();
    const QString selected = text->property("selectedText").toString();
    EXPECT_FALSE(selected.isEmpty());
    EXPECT_TRUE(selected.contains(u"Second part follows."_s)) << selected.toStdString();
    EXPECT_TRUE(root()->property("segmentTaps").toList().isEmpty()) << "a drag is no click on a word";
    EXPECT_EQ(hostCount("timestampTaps"), 0);
}

// The pointing hand shows over a word, which plays when clicked; the space
// between two segments shows the text's I-beam, and off the text and on the
// time button the arrow shows. The pointer over the paragraph shows its pencil, and leaving the
// window fades it out.
TEST_F(TranscriptParagraphViewOnXvfb, showsThePointingHandOnlyOverAWordAndThePencilWhileOverTheParagraph) {
    show(samplePlainParagraph(10), {{u"canEdit"_s, true}});
    QQuickItem* text = shown(u"segmentTextView"_s);
    QQuickItem* time = shown(u"paragraphTimeButton"_s);
    ASSERT_TRUE(text && time);
    QQuickItem* pencil = items(u"paragraphEditButton"_s).value(0);
    ASSERT_NE(pencil, nullptr);
    EXPECT_FALSE(pencil->isEnabled());

    // From the space into a word and back: the shape follows the pointer
    // inside the text, not only where it came in.
    struct Stop {
        const char* where;
        QQuickItem* item;
        QPointF point;
        Qt::CursorShape shape;
    };
    const Stop stops[] = {
        {"in at the joining space", text, pointAt(text, 38, 1), Qt::IBeamCursor},
        {"on to a word of the third segment", text, pointAt(text, 41), Qt::PointingHandCursor},
        {"back to the joining space", text, pointAt(text, 38, 2), Qt::IBeamCursor},
        {"a word of the first segment", text, pointAt(text, 1), Qt::PointingHandCursor},
        {"a word of the second segment", text, pointAt(text, 24), Qt::PointingHandCursor},
        {"below the text", text, QPointF(text->width() / 2, text->height() + 4), Qt::ArrowCursor},
        {"the time button", time, QPointF(time->width() / 2, time->height() / 2), Qt::ArrowCursor},
        {"a word of the third segment again", text, pointAt(text, 44), Qt::PointingHandCursor},
    };
    for (const Stop& stop : stops) {
        SCOPED_TRACE(stop.where);
        moveTo(stop.item, stop.point);
        EXPECT_EQ(cursorShape(), stop.shape);
    }
    EXPECT_TRUE(pencil->isEnabled()) << "the pointer is over the paragraph";
    EXPECT_TRUE(root()->property("segmentTaps").toList().isEmpty()) << "hovering plays nothing";

    moveOff();
    EXPECT_TRUE(spinUntil([&] { return !pencil->isEnabled() && pencil->opacity() == 0; }))
        << "the pencil fades when the pointer leaves";
}

// Tab reaches the time button and then the pencil, which shows because the
// paragraph has the keyboard; the pencil opens the editor. While it is open
// the time button is disabled, so Tab goes save, cancel, editor. Space and
// Return press a focused button alike.
TEST_F(TranscriptParagraphViewOnXvfb, tabWalksTimePencilThenSaveCancelEditorAndTheKeysPressThem) {
    struct Case {
        const char* name;
        TranscriptParagraph paragraph;
        quint8 key;
    };
    const Case cases[] = {
        {"plain, Space", samplePlainParagraph(), X11Key::space},
        {"plain, Return", samplePlainParagraph(), X11Key::returnKey},
        {"meeting, Space", sampleMeetingParagraph(), X11Key::space},
        {"meeting, Return", sampleMeetingParagraph(), X11Key::returnKey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        show(c.paragraph, {{u"canEdit"_s, true}});
        EXPECT_EQ(tabStops(2), (QStringList{u"paragraphTimeButton"_s, u"paragraphEditButton"_s}));
        tap(c.key);
        EXPECT_EQ(hostCount("beginEdits"), 1);
        EXPECT_EQ(hostCount("timestampTaps"), 0);

        // The page opens the paragraph in its editor.
        root()->setProperty("editBuffer", c.paragraph.text);
        setRootProperty("isEditing", true);
        EXPECT_EQ(tabStops(4), (QStringList{u"paragraphSaveButton"_s, u"paragraphCancelButton"_s,
                                            u"autoSizingTextEditorField"_s, u"paragraphSaveButton"_s}));
        tap(c.key);
        EXPECT_EQ(hostCount("saves"), 1);
        EXPECT_EQ(hostCount("cancels"), 0);
        EXPECT_EQ(root()->property("editBuffer").toString(), c.paragraph.text) << "nothing typed into the text";
        view->removeEventFilter(&input);
        view.reset();
    }
}

TEST_F(TranscriptParagraphViewOnXvfb, aClickOnAMeetingParagraphPlaysFromItsStartOnce) {
    show(sampleMeetingParagraph());
    QQuickItem* line = shown(u"meetingLineText1"_s);
    QQuickItem* tag = shown(u"meetingLineSpeaker0"_s);
    ASSERT_TRUE(line && tag);
    // Its words cannot be selected, so the pointer keeps its arrow there.
    moveTo(line, QPointF(4, line->height() / 2));
    EXPECT_EQ(cursorShape(), Qt::ArrowCursor);
    clickAt(line, QPointF(4, line->height() / 2));
    EXPECT_EQ(hostCount("timestampTaps"), 1) << "a click on a line's words";
    clickAt(tag, QPointF(tag->width() / 2, tag->height() / 2));
    EXPECT_EQ(hostCount("timestampTaps"), 2) << "a click on the speaker's name";
    EXPECT_TRUE(root()->property("segmentTaps").toList().isEmpty());
}
