// The home list's cards as the list scrolls, offscreen: they lie edge to
// edge, each with its gap inside its own row, and have their height as the
// list makes or reuses them; as drawn, they stand 20 apart as ever.
#include "ui/mainwindow/ContentViewHarness.h"
#include "ui/view/ListViewRows.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kNotes = 120;

// Notes of three shapes, so that a row the list reuses for the next note
// changes its height: one line, one with a title, one of several lines.
void addMixedNotes(ContentViewHarness& h) {
    QList<std::shared_ptr<Message>> added;
    for (int note = 0; note < kNotes; ++note) {
        QString text = u"Note %1: we agreed to move the release to Thursday."_s.arg(note);
        if (note % 3 == 2)
            text += u" And to write the notes up before the review, so that everyone has read them, the minutes "
                    u"too, and the plan for the week after, which nobody has seen yet."_s.repeated(2);
        added.append(h.notes.makeNote(MessageSourceType::recorded, text,
                                      note % 3 == 1 ? std::optional<QString>(u"Planning %1"_s.arg(note)) : std::nullopt));
    }
    h.notes.add(added);
    h.settle();
}

QQuickItem* cardAt(QQuickItem* list, int index) {
    QQuickItem* card = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, card), Q_ARG(int, index));
    return card;
}

// Where the card draws itself, in the list's content.
QRectF drawn(QQuickItem* card) {
    const auto* background = card->property("background").value<QQuickItem*>();
    return background->mapRectToItem(card->parentItem(), QRectF(0, 0, background->width(), background->height()));
}

// A row the list made or reused as it scrolled has its height at once: a
// card whose height came only at its sections' next layout moved the rows
// the list had placed and had it lay itself out again.
TEST(HomeNoteList, aCardHasItsHeightAsSoonAsTheListMakesOrReusesIt) {
    ContentViewHarness h({1000, 700});
    addMixedNotes(h);
    const ListViewRows rows(h.item(u"homeNotes"_s));
    EXPECT_EQ(rows.rowsNotAsMade([&] { h.settle(); }), QStringList());
}

// The rows lie edge to edge (a gap between two rows is where the list's
// cache edge, falling into it, keeps the list laying itself out), and the
// cards as drawn stand 20 apart, the last one at the list's end; the gap
// takes no click.
TEST(HomeNoteList, theCardsLieEdgeToEdgeAndStandTwentyApartAsDrawn) {
    ContentViewHarness h({1000, 700});
    addMixedNotes(h);
    QQuickItem* list = h.item(u"homeNotes"_s);
    const ListViewRows rows(list);
    for (const double at : {0.0, 2500.0, 1200.0}) {
        SCOPED_TRACE(at);
        list->setProperty("contentY", at);
        h.settle();
        const std::optional<std::pair<int, int>> held = rows.held();
        ASSERT_TRUE(held);
        ASSERT_GT(held->second - held->first, 2);
        EXPECT_EQ(rows.gaps(), QStringList());
        for (int index = held->first; index < held->second; ++index) {
            QQuickItem* card = cardAt(list, index);
            EXPECT_DOUBLE_EQ(drawn(cardAt(list, index + 1)).top() - drawn(card).bottom(), 20) << "below " << index;
            EXPECT_FALSE(card->contains(QPointF(card->width() / 2, card->height() - 10))) << index;
            EXPECT_TRUE(card->contains(QPointF(card->width() / 2, card->height() - 30))) << index;
        }
    }
    rows.moveToTheEnd([&] { h.settle(); });
    EXPECT_TRUE(list->property("atYEnd").toBool());
    QQuickItem* last = cardAt(list, kNotes - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_DOUBLE_EQ(drawn(last).bottom(), rows.position() + list->height());
}

} // namespace
