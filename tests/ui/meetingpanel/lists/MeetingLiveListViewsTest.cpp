// The live panel's lists offscreen: the rows, chips and listening row as
// laid out, following the end and staying put while unpinned, the context
// menu from the mouse and the keyboard, and what the screen reader reads.
#include "LiveListFixtures.h"

#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "ui/meetingpanel/MeetingLivePreviewListViewModel.h"
#include "ui/meetingpanel/MeetingLiveTranscriptListViewModel.h"
#include "ui/qml/design/QuickListAccessible.h"
#include "ui/view/QuickViewHarness.h"

#include <QAccessible>
#include <QGuiApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The fixture is the first base and the harness the second, so the harness is destroyed before the
// objects its view shows.
struct TranscriptListView : LiveListFixture, QuickViewHarness {
    explicit TranscriptListView(int segments = 0) {
        // The view is not loaded yet, so the segments need no publish. Even ones are Ana's and odd
        // ones the local user's, which makes every row begin a new speaker's run; the starts lie 4
        // seconds apart.
        for (int i = 0; i < segments; ++i)
            meeting->segments.append(segment(i % 2 ? SpeakerLabel::me() : SpeakerLabel::remote(u"Ana"_s), i * 4.0,
                                             u"Sentence number %1 of the meeting, long enough to wrap onto a "
                                             "second line in the panel."_s.arg(i)));
        display.setReduceMotion(true);
        loadUi(u"meetingpanel/MeetingLiveTranscriptList.qml"_s,
               {{u"transcript"_s, QVariant::fromValue<QObject*>(&live)},
                {u"services"_s, QVariant::fromValue(&services)}},
               QSize(400, 300));
    }
    // Takes down the QML while the transcript and services it points to are still whole.
    ~TranscriptListView() { view.reset(); }
    QQuickItem* list() const { return item(u"meetingLiveTranscriptListView"_s); }
    // The QML side holds the list's model, so the test asks the root item for it instead of making
    // one.
    MeetingLiveTranscriptListViewModel* model() const {
        return root()->property("listViewModel").value<MeetingLiveTranscriptListViewModel*>();
    }
    // Where an item lies in the list's viewport.
    double yInList(QQuickItem* it) const { return it->mapToItem(list(), QPointF()).y(); }
    // Settling lets the list report its new edges to the model, so the pinning can be checked
    // straight after the call.
    void scrollTo(double contentY) {
        list()->setProperty("contentY", contentY);
        settle();
    }
    double contentY() const { return list()->property("contentY").toDouble(); }
};

// An item without an accessible interface gives an empty name, which fails the comparison instead
// of crashing.
QString accessibleName(QQuickItem* item) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(item);
    return face ? face->text(QAccessible::Name) : QString();
}

// An item of the list's footer or rows, which have no object parent to find them by.
QQuickItem* shown(const QuickViewHarness& h, const QString& name) {
    const QList<QQuickItem*> found = h.items(name);
    EXPECT_FALSE(found.isEmpty()) << name.toStdString();
    return found.isEmpty() ? nullptr : found.front();
}

// Looked up through the object tree, since a menu is not one of the list's own items.
QObject* copyMenu(const QuickViewHarness& h) {
    return h.root()->findChild<QObject*>(u"meetingLiveListCopyMenu"_s);
}

} // namespace

TEST(MeetingLiveTranscriptListView, laysOutTheRowsChipsAndListeningRowAtTheRowsTextColumn) {
    TranscriptListView v;
    v.add(SpeakerLabel::remote(u"Ana"_s), 1, u"Good morning."_s);
    v.add(SpeakerLabel::me(), 3725.9, u"(silence)"_s);
    v.settle();
    const QList<QQuickItem*> rows = v.items(u"miniSegmentRow"_s);
    ASSERT_EQ(rows.size(), 2);
    // The items come in no promised order, so the one higher up is taken as the first row.
    QQuickItem* first = rows[0]->y() < rows[1]->y() ? rows[0] : rows[1];
    QQuickItem* second = first == rows[0] ? rows[1] : rows[0];
    QQuickItem* text = first->findChild<QQuickItem*>(u"miniSegmentText"_s);
    QQuickItem* chip = first->findChild<QQuickItem*>(u"miniSegmentSpeaker"_s);
    QQuickItem* time = second->findChild<QQuickItem*>(u"miniSegmentTime"_s);
    ASSERT_TRUE(text && chip && time);
    EXPECT_DOUBLE_EQ(text->mapToItem(first, QPointF()).x(), 70);
    EXPECT_TRUE(chip->isVisible());
    EXPECT_DOUBLE_EQ(chip->mapToItem(first, QPointF()).y(), 10);
    EXPECT_EQ(time->property("text").toString(), u"1:02:05"_s);
    // The time is aligned to the right and ends at 60, which leaves 10 before the text column at
    // 70, however many digits it has.
    EXPECT_DOUBLE_EQ(time->x() + time->width(), 60);
    QQuickItem* silence = second->findChild<QQuickItem*>(u"miniSegmentText"_s);
    EXPECT_TRUE(silence->property("font").value<QFont>().italic());
    EXPECT_EQ(silence->property("font").value<QFont>().pixelSize(), 11);
    EXPECT_FALSE(text->property("font").value<QFont>().italic());

    QQuickItem* listening = shown(v, u"listeningBottom"_s);
    ASSERT_TRUE(listening && listening->isVisible());
    QQuickItem* listeningText = listening->findChild<QQuickItem*>(u"livePanelListeningText"_s);
    // Measured in the list's coordinates: the listening text has to begin at the same 70 as the
    // rows' text.
    EXPECT_DOUBLE_EQ(listeningText->mapToItem(v.list(), QPointF()).x(), 70);
    EXPECT_EQ(accessibleName(listening), u"Listening..."_s);
    EXPECT_EQ(accessibleName(first), u"00:01, Ana, Good morning."_s);

    v.meeting->isRecording = false;
    // With segments displayed, the listening row stays through finishing, so only the stopped
    // phase can make it go.
    v.setRootProperty("phase", 2);
    EXPECT_FALSE(listening->isVisible());
}

// Sentences that arrive out of time order are drawn in time order, the far
// side's first one with its chip from the moment it shows.
TEST(MeetingLiveTranscriptListView, drawsLateSentencesInTimeOrderWithTheFarSidesChipFromTheStart) {
    TranscriptListView v;
    v.meeting->hasMicTrack = true;
    v.add(SpeakerLabel::remote(), 20, u"Theirs at twenty."_s);
    v.settle();
    // Reads the rows from their positions on the screen and not from the model's order. That also
    // catches a row that was inserted at the right index but laid out in the wrong place.
    const auto drawn = [&v] {
        QList<QQuickItem*> rows = v.items(u"miniSegmentRow"_s);
        std::sort(rows.begin(), rows.end(), [](QQuickItem* a, QQuickItem* b) { return a->y() < b->y(); });
        QStringList lines;
        for (QQuickItem* row : rows) {
            // A list view may keep delegates that it does not show at the moment; these are not
            // part of what the user sees.
            if (!row->isVisible())
                continue;
            QQuickItem* time = row->findChild<QQuickItem*>(u"miniSegmentTime"_s);
            QQuickItem* chip = row->findChild<QQuickItem*>(u"miniSegmentSpeaker"_s);
            lines.append(time->property("text").toString() + (chip->isVisible() ? u" [chip] "_s : u" "_s) +
                         row->property("text").toString());
        }
        return lines;
    };
    EXPECT_EQ(drawn(), (QStringList{u"00:20 [chip] Theirs at twenty."_s}));
    v.add(SpeakerLabel::me(), 16, u"Mine at sixteen."_s);
    // Each sentence is laid out before the next one comes, so the later ones really are inserted
    // among rows already drawn.
    v.settle();
    v.add(SpeakerLabel::remote(), 11, u"Theirs at eleven."_s);
    v.settle();
    EXPECT_EQ(drawn(), (QStringList{u"00:11 [chip] Theirs at eleven."_s, u"00:16 [chip] Mine at sixteen."_s,
                                    u"00:20 [chip] Theirs at twenty."_s}));
    // Goes in right after the sentence at eleven by the same speaker, so it has no chip. The row
    // at sixteen keeps its chip, as the speaker still changes there.
    v.add(SpeakerLabel::remote(), 12, u"Theirs at twelve."_s);
    v.settle();
    EXPECT_EQ(drawn(), (QStringList{u"00:11 [chip] Theirs at eleven."_s, u"00:12 Theirs at twelve."_s,
                                    u"00:16 [chip] Mine at sixteen."_s, u"00:20 [chip] Theirs at twenty."_s}));
}

// The screen reader reads the lines in time order too, each continued line
// after the one that names its speaker.
TEST(MeetingLiveTranscriptListView, theScreenReaderReadsLateSentencesInTimeOrder) {
    // Has to come before the list's accessible interface is first asked for, because Qt keeps the
    // interface it once made for an object.
    installQuickListAccessible();
    TranscriptListView v;
    v.meeting->hasMicTrack = true;
    v.add(SpeakerLabel::remote(), 20, u"Theirs at twenty."_s);
    v.settle();
    v.add(SpeakerLabel::me(), 16, u"Mine at sixteen."_s);
    v.settle();
    v.add(SpeakerLabel::remote(), 11, u"Theirs at eleven."_s);
    v.settle();
    v.add(SpeakerLabel::remote(), 12, u"Theirs at twelve."_s);
    v.settle();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(v.list());
    ASSERT_NE(list, nullptr);
    QStringList lines;
    for (int index = 0; index < list->childCount(); ++index) {
        const QString name = list->child(index)->text(QAccessible::Name);
        // The four test sentences all contain this word between spaces, which keeps out other
        // children such as the listening row.
        if (name.contains(u" at "_s))
            lines.append(name);
    }
    // A line that continues the speaker above leaves the name out: the one at twelve goes straight
    // from the time to the words.
    EXPECT_EQ(lines, (QStringList{u"00:11, Others, Theirs at eleven."_s, u"00:12, Theirs at twelve."_s,
                                  u"00:16, Me, Mine at sixteen."_s, u"00:20, Others, Theirs at twenty."_s}));
}

TEST(MeetingLiveTranscriptListView, showsOnlyTheHintWhileNothingIsTranscribed) {
    TranscriptListView v;
    EXPECT_TRUE(v.shows(u"meetingLiveTranscriptHint"_s));
    EXPECT_FALSE(v.shows(u"listeningBottom"_s));
    EXPECT_EQ(accessibleName(shown(v, u"meetingLiveTranscriptHint"_s)),
              MeetingLiveTranscriptListViewModel::hintText());
    // The hint belongs to recording alone, so the next phase hides it although there are still no
    // segments.
    v.setRootProperty("phase", 1);
    EXPECT_FALSE(v.shows(u"meetingLiveTranscriptHint"_s));
}

TEST(MeetingLiveTranscriptListView, followsToTheContentsEndAndStaysPutWhileTheUserReadsBack) {
    // Sixty wrapped rows are far taller than the 300 of the view, so there is something to scroll.
    // The last of them starts at 236, and a segment at 400 therefore lands at the end.
    TranscriptListView v(60);
    v.add(SpeakerLabel::remote(u"Ana"_s), 400, u"A new segment."_s);
    v.settle();
    QQuickItem* listening = shown(v, u"listeningBottom"_s);
    ASSERT_TRUE(listening);
    // The listening row, under the end marker, is in view at the bottom.
    EXPECT_NEAR(v.yInList(listening) + listening->height(), v.list()->height(), 1);
    EXPECT_TRUE(v.model()->isPinnedToBottom());

    // One point back: still pinned. Far back, after the window: unpinned.
    v.clock.advance(1.0);
    v.scrollTo(v.contentY() - 1);
    EXPECT_TRUE(v.model()->isPinnedToBottom());
    v.scrollTo(v.contentY() - 400);
    ASSERT_FALSE(v.model()->isPinnedToBottom());
    // The position has to stay exactly the same when a row is added below, so it is compared
    // without a tolerance.
    const double reading = v.contentY();
    v.add(SpeakerLabel::me(), 404, u"Another one."_s);
    v.settle();
    EXPECT_DOUBLE_EQ(v.contentY(), reading);

    // Back at the end: pinned, and the next segment scrolls there.
    QMetaObject::invokeMethod(v.list(), "positionViewAtEnd");
    // The list must report its edges before the next segment comes, since the pinning at that
    // moment decides whether it follows.
    v.settle();
    ASSERT_TRUE(v.model()->isPinnedToBottom());
    v.add(SpeakerLabel::remote(u"Ana"_s), 408, u"And the last."_s);
    v.settle();
    EXPECT_NEAR(v.yInList(listening) + listening->height(), v.list()->height(), 1);
}

TEST(MeetingLiveTranscriptListView, opensCopyTranscriptByRightClickShiftF10OrTheMenuKey) {
    // Each way of opening is paired with a different way of choosing, so three runs cover the
    // mouse, Return and Space.
    struct Case {
        const char* name;
        std::function<void(TranscriptListView&)> open;
        // The key that chooses the item; none: a click on it.
        std::optional<Qt::Key> choose;
    };
    const Case cases[] = {
        {"right click",
         [](TranscriptListView& v) {
             QTest::mouseClick(v.view.get(), Qt::RightButton, {}, QPoint(200, 20));
         },
         std::nullopt},
        {"Shift+F10", [](TranscriptListView& v) { QTest::keyClick(v.view.get(), Qt::Key_F10, Qt::ShiftModifier); },
         Qt::Key_Return},
        {"Menu key", [](TranscriptListView& v) { QTest::keyClick(v.view.get(), Qt::Key_Menu); }, Qt::Key_Space},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TranscriptListView v;
        v.add(SpeakerLabel::remote(u"Host"_s), 3725.9, u"Welcome."_s);
        v.view->requestActivate();
        // Activation is granted by the window system some time later. Keys sent before the window
        // has the focus could get lost.
        ASSERT_TRUE(spinUntil([&] { return QGuiApplication::focusWindow() == v.view.get(); }));
        // The keyboard cases need the list itself to have the focus, as that is where their keys
        // go.
        v.list()->forceActiveFocus(Qt::TabFocusReason);
        c.open(v);
        // The menu may take a few turns of the event loop to open, and its item cannot be chosen
        // before that.
        ASSERT_TRUE(spinUntil([&] { return copyMenu(v)->property("opened").toBool(); }));
        const QList<QQuickItem*> items = v.items(u"meetingLiveListCopyItem"_s);
        ASSERT_EQ(items.size(), 1);
        EXPECT_EQ(accessibleName(items.front()), u"Copy Transcript"_s);
        if (c.choose) {
            QTest::keyClick(v.view.get(), *c.choose);
        } else {
            // Aims 20 in from the item's left edge and at half its height, turned into window
            // coordinates as the mouse event needs.
            QTest::mouseClick(v.view.get(), Qt::LeftButton, {},
                              items.front()->mapToScene(QPointF(20, items.front()->height() / 2)).toPoint());
        }
        EXPECT_TRUE(spinUntil([&] { return !copyMenu(v)->property("opened").toBool(); }));
        // Every case has a view and a pasteboard of its own, so exactly one write is expected.
        EXPECT_EQ(v.pasteboard.writes, QStringList{u"[1:02:05] Host: Welcome."_s});
    }
    // Without a displayed segment the menu is not there.
    TranscriptListView empty;
    QTest::mouseClick(empty.view.get(), Qt::RightButton, {}, QPoint(200, 20));
    // Gives a menu the time to open, so that finding it closed means something.
    empty.settle();
    EXPECT_FALSE(copyMenu(empty)->property("opened").toBool());
}

TEST(MeetingLivePreviewListView, drawsTheTailAsFirmAndDimmedWordsAndTheIdleHintBeforeAnything) {
    LiveListFixture f;
    // Declared before the harness, as the QML is handed pointers to both.
    MeetingLivePreviewFeed feed;
    MeetingLivePreviewTail tail;
    QuickViewHarness v;
    v.display.setReduceMotion(true);
    v.loadUi(u"meetingpanel/MeetingLivePreviewList.qml"_s,
             {{u"feed"_s, QVariant::fromValue<QObject*>(&feed)},
              {u"tail"_s, QVariant::fromValue<QObject*>(&tail)},
              {u"services"_s, QVariant::fromValue(&f.services)}},
             QSize(400, 300));
    EXPECT_TRUE(v.shows(u"livePreviewIdleHint"_s));
    // No reading state was set yet, so this also shows that the tail counts as reading from the
    // start.
    EXPECT_EQ(accessibleName(shown(v, u"livePreviewIdleHint"_s)), u"Listening..."_s);
    // With reading paused, the hint stays but must have another text.
    tail.setReading(false);
    v.settle();
    EXPECT_NE(accessibleName(shown(v, u"livePreviewIdleHint"_s)), u"Listening..."_s);

    // One tail line without any row in the feed is enough to replace the hint by the listening
    // row. Its start of -2 is drawn as 00:00.
    tail.setLines({{MeetingAudioStream::microphone, -2, u"we should"_s, u"ship it"_s, true}});
    v.settle();
    EXPECT_FALSE(v.shows(u"livePreviewIdleHint"_s));
    EXPECT_TRUE(v.shows(u"livePreviewListeningRow"_s));
    const QList<QQuickItem*> rows = v.items(u"meetingLivePreviewTailRow"_s);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.front()->property("shownText").toString(), u"we should ship it"_s);
    EXPECT_EQ(rows.front()->findChild<QQuickItem*>(u"meetingLivePreviewTailTime"_s)->property("text").toString(),
              u"00:00"_s);
    // The line's last field is true, which asks for the chip; the accessible name then holds the
    // speaker as well.
    EXPECT_TRUE(rows.front()->findChild<QQuickItem*>(u"meetingLivePreviewTailSpeaker"_s)->isVisible());
    EXPECT_EQ(accessibleName(rows.front()), u"00:00, Me, we should ship it"_s);
    v.view.reset();
}
