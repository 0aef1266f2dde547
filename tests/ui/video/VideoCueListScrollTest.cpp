// The video page's cue list as it scrolls, on the offscreen platform, over
// notes of 30 and of 10,000 one-second cues: a mouse wheel's notches both
// ways with the pointer resting on the list, at its start and at its end,
// each turn ending with the list at rest and rows over its view; and its
// rows edge to edge. A layout that never ends takes the program down with
// the name of the hang.
#include "VideoPageFixture.h"

#include "support/HangWatch.h"
#include "ui/view/ListViewRows.h"

#include <QWheelEvent>

#include <functional>
#include <optional>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

QString clockText(int seconds) {
    return u"%1:%2:%3.000"_s.arg(seconds / 3600, 2, 10, QChar(u'0'))
        .arg(seconds / 60 % 60, 2, 10, QChar(u'0'))
        .arg(seconds % 60, 2, 10, QChar(u'0'));
}

QString oneSecondCues(int count) {
    QStringList lines;
    lines.reserve(count);
    for (int cue = 0; cue < count; ++cue)
        lines.append(u"[%1 --> %2] Line %3 of the talk."_s.arg(clockText(cue), clockText(cue + 1)).arg(cue + 1));
    return lines.join(u'\n');
}

// Longer than any wait of the test, which fails by itself when its state
// never comes: only a thread that never returns reaches it.
constexpr std::chrono::milliseconds kLayoutHangBound = 2 * kHangBound;

class VideoCueListScroll : public VideoSubtitleEditorViewTest, public testing::WithParamInterface<int> {
protected:
    void showCues() {
        harness.display.setReduceMotion(true);
        showView(true, oneSecondCues(GetParam()));
        list = item("videoCueList");
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(count(), GetParam());
        pointer = list->mapToScene(QPointF(list->width() / 2, list->height() / 2));
        QTest::mouseMove(harness.view.get(), pointer.toPoint());
        comeToRest();
    }

    int count() const { return list->property("count").toInt(); }
    double contentY() const { return list->property("contentY").toDouble(); }
    bool at(const char* end) const { return list->property(end).toBool(); }

    // Where the list's rows of the cues lie, in its content.
    ListViewRows rows() const { return ListViewRows(list); }
    std::optional<ListViewRows::Row> row(int index) const { return rows().row(index); }

    // At rest, with rows over the whole view.
    bool settled() const {
        if (list->property("moving").toBool())
            return false;
        const std::optional<std::pair<int, int>> held = rows().held();
        if (!held)
            return false;
        const double bottom = contentY() + list->height() - list->property("bottomMargin").toDouble();
        return (held->first == 0 || row(held->first)->start <= contentY()) &&
               (held->second == count() - 1 || row(held->second)->end >= bottom);
    }
    void comeToRest() { waitUntil([this] { return settled(); }); }
    void waitUntil(const std::function<bool()>& done) {
        const HangWatch watch("a layout of the video page's cue list", kLayoutHangBound);
        ASSERT_TRUE(spinUntil(done)) << where().toStdString();
    }
    QString where() const {
        const std::optional<std::pair<int, int>> held = rows().held();
        return u"contentY %1 of %2, rows %3 to %4"_s.arg(contentY())
            .arg(list->property("contentHeight").toDouble())
            .arg(held ? held->first : -1)
            .arg(held ? held->second : -1);
    }

    // Notches of a mouse wheel 50 ms apart (as the window system stamps
    // them), up (1) or down (-1), over the list; it coasts to rest.
    void notches(int notchCount, int direction) {
        for (int notch = 0; notch < notchCount; ++notch) {
            timestamp += 50;
            QWheelEvent wheel(pointer, harness.view->mapToGlobal(pointer), QPoint(), QPoint(0, 120 * direction),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            wheel.setTimestamp(timestamp);
            QCoreApplication::sendEvent(harness.view.get(), &wheel);
        }
        comeToRest();
    }
    // Notches until the list is at that end, within the most a user would
    // turn for it.
    void notchesTo(const char* end, int direction) {
        for (int round = 0; round < 20 && !at(end); ++round)
            notches(4, direction);
        ASSERT_TRUE(at(end)) << where().toStdString();
    }
    // The last cue plays: the list follows it to its end.
    void followToTheLastCue() {
        page->follow()->updateActiveSegment(count() - 0.5);
        comeToRest();
        ASSERT_TRUE(row(count() - 1)) << where().toStdString();
    }

    QQuickItem* list = nullptr;
    QPointF pointer;
    ulong timestamp = 1000;
};

// The turns of the user who found the list frozen: twelve notches down, a
// rest, eight back up; then all the way to the start, and the same at the
// list's end.
TEST_P(VideoCueListScroll, aMouseWheelScrollsTheListBothWaysAndItComesToRest) {
    showCues();
    ASSERT_TRUE(at("atYBeginning"));
    notches(12, -1);
    const double down = contentY();
    EXPECT_GT(down, 0);
    notches(8, 1);
    EXPECT_LT(contentY(), down);
    notchesTo("atYBeginning", 1);
    ASSERT_TRUE(row(0));
    EXPECT_DOUBLE_EQ(row(0)->start, contentY()) << "the first cue at the top";

    followToTheLastCue();
    const double end = contentY();
    notches(8, 1);
    EXPECT_LT(contentY(), end);
    notchesTo("atYEnd", -1);
    EXPECT_TRUE(row(count() - 1)) << "the last cue shows";
}

// The rows lie edge to edge, where they were made as the list scrolled as
// much as where it first laid them out: a gap between two rows is where the
// list's cache edge, falling into it, keeps the list laying itself out.
TEST_P(VideoCueListScroll, theRowsLieEdgeToEdge) {
    showCues();
    followToTheLastCue();
    notches(8, 1);
    const std::optional<std::pair<int, int>> held = rows().held();
    ASSERT_TRUE(held);
    ASSERT_GT(held->second - held->first, 10);
    EXPECT_EQ(rows().gaps(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(VideoCueList, VideoCueListScroll, testing::Values(30, 10000),
                         [](const testing::TestParamInfo<int>& info) {
                             return u"cues%1"_s.arg(info.param).toStdString();
                         });

} // namespace
