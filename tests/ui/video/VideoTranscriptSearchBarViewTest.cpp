// The cue list's header and transcript search bar on the offscreen
// platform, over a real search of a cue list; and the marks the search
// hands each row.
#include "support/PrintTo.h"
#include "ui/video/SubtitleCueListModel.h"
#include "ui/video/VideoTranscriptSearch.h"
#include "ui/view/QuickViewHarness.h"

#include <QAccessible>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class VideoTranscriptSearchBarViewTest : public testing::Test {
protected:
    VideoTranscriptSearchBarViewTest() {
        harness.display.setReduceMotion(true);
        // Cue i starts at 10 i seconds.
        const QStringList texts{u"tea for two"_s, u"coffee"_s, u"more tea"_s};
        QList<EditableSubtitleSegment> segments;
        for (qsizetype i = 0; i < texts.size(); ++i)
            segments.append({QUuid::createUuid(), texts[i], 10.0 * double(i), 10.0 * double(i) + 5});
        cues.replaceSegments(segments);
    }
    ~VideoTranscriptSearchBarViewTest() override { harness.view.reset(); }

    void loadBar() {
        harness.loadUi(u"video/VideoTranscriptSearchBar.qml"_s, {{u"search"_s, QVariant::fromValue(&search)}},
                       QSize(360, 60));
    }
    QQuickItem* found(const QString& name) const {
        const QList<QQuickItem*> items = harness.items(name);
        return items.isEmpty() ? nullptr : items.front();
    }
    bool showing(const QString& name) const {
        QQuickItem* item = found(name);
        return item && item->isVisible() && item->opacity() > 0 && item->width() > 0;
    }
    void click(const QString& name) {
        QQuickItem* item = found(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(harness.view.get(), Qt::LeftButton, Qt::NoModifier, centre.toPoint());
        harness.settle();
    }
    void type(const QString& text) {
        for (const QChar character : text)
            QTest::keyClick(harness.view.get(), character.toLatin1());
        harness.settle();
    }
    void press(Qt::Key key) {
        QTest::keyClick(harness.view.get(), key);
        harness.settle();
    }
    QString countText() const { return found(u"videoTranscriptSearchCount"_s)->property("text").toString(); }

    SubtitleCueListModel cues;
    QList<double> seeks;
    int videoFocusRequests = 0;
    VideoTranscriptSearch search{cues, [this](double seconds) { seeks.append(seconds); },
                                 [this] { ++videoFocusRequests; }};
    QuickViewHarness harness;
};

TEST_F(VideoTranscriptSearchBarViewTest, opensWithTheKeyboardInItsFieldAndTypingSearchesAndCounts) {
    loadBar();
    QQuickItem* bar = harness.root();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_DOUBLE_EQ(bar->implicitHeight(), 0);

    search.openTranscriptSearch();
    harness.settle();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_GT(bar->implicitHeight(), 0);
    QQuickItem* field = found(u"videoTranscriptSearchField"_s);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->hasActiveFocus());
    EXPECT_TRUE(search.isTranscriptSearchFocused());
    EXPECT_FALSE(showing(u"videoTranscriptSearchCount"_s)) << "nothing typed yet";
    EXPECT_FALSE(showing(u"videoTranscriptSearchClear"_s));

    type(u"tea"_s);
    EXPECT_EQ(search.transcriptSearchText(), u"tea"_s);
    EXPECT_TRUE(showing(u"videoTranscriptSearchCount"_s));
    EXPECT_TRUE(showing(u"videoTranscriptSearchClear"_s));
    EXPECT_EQ(countText(), u"1/2"_s);
    EXPECT_TRUE(found(u"videoTranscriptSearchNext"_s)->isEnabled());
    EXPECT_TRUE(seeks.isEmpty()) << "typing moves the list, not the video";

    // Return does nothing; the steps go round the matching cues and seek.
    press(Qt::Key_Return);
    EXPECT_EQ(countText(), u"1/2"_s);
    click(u"videoTranscriptSearchNext"_s);
    EXPECT_EQ(countText(), u"2/2"_s);
    click(u"videoTranscriptSearchNext"_s);
    EXPECT_EQ(countText(), u"1/2"_s);
    click(u"videoTranscriptSearchPrevious"_s);
    EXPECT_EQ(countText(), u"2/2"_s);
    EXPECT_EQ(seeks, (QList<double>{20, 0, 20}));
    EXPECT_TRUE(field->hasActiveFocus()) << "a step leaves the keyboard in the field";
    EXPECT_TRUE(search.isTranscriptSearchVisible());
}

// Blanks are something typed: the count shows, with no match to step to.
TEST_F(VideoTranscriptSearchBarViewTest, aBlankQueryShowsNoMatchesWithDisabledSteps) {
    loadBar();
    search.openTranscriptSearch();
    harness.settle();
    type(u"  "_s);
    EXPECT_TRUE(showing(u"videoTranscriptSearchCount"_s));
    EXPECT_EQ(countText(), u"0/0"_s);
    EXPECT_FALSE(found(u"videoTranscriptSearchPrevious"_s)->isEnabled());
    EXPECT_FALSE(found(u"videoTranscriptSearchNext"_s)->isEnabled());
    const auto name = [this](const QString& item) {
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(found(item));
        return face ? face->text(QAccessible::Name) : QString();
    };
    EXPECT_EQ(name(u"videoTranscriptSearchPrevious"_s), u"Previous result"_s);
    EXPECT_EQ(name(u"videoTranscriptSearchNext"_s), u"Next result"_s);
    EXPECT_EQ(name(u"videoTranscriptSearchClear"_s), u"Clear search"_s);
}

TEST_F(VideoTranscriptSearchBarViewTest, theClearButtonEmptiesTheFieldAndLeavesTheSearchOpen) {
    loadBar();
    search.openTranscriptSearch();
    harness.settle();
    type(u"tea"_s);
    click(u"videoTranscriptSearchClear"_s);
    EXPECT_EQ(search.transcriptSearchText(), QString());
    EXPECT_TRUE(search.isTranscriptSearchVisible());
    EXPECT_TRUE(found(u"videoTranscriptSearchField"_s)->hasActiveFocus());
    EXPECT_EQ(found(u"videoTranscriptSearchField"_s)->property("text").toString(), QString());
}

TEST_F(VideoTranscriptSearchBarViewTest, escapeInTheFieldClosesTheSearchAndGivesTheKeyboardToTheVideo) {
    loadBar();
    search.openTranscriptSearch();
    harness.settle();
    type(u"tea"_s);
    press(Qt::Key_Escape);
    EXPECT_FALSE(search.isTranscriptSearchVisible());
    EXPECT_EQ(search.transcriptSearchText(), QString());
    EXPECT_FALSE(search.isTranscriptSearchFocused());
    EXPECT_GE(videoFocusRequests, 1);
    EXPECT_FALSE(harness.root()->isVisible());

    // Opened again it starts empty.
    search.openTranscriptSearch();
    harness.settle();
    EXPECT_EQ(found(u"videoTranscriptSearchField"_s)->property("text").toString(), QString());
}

TEST_F(VideoTranscriptSearchBarViewTest, theHeaderCountsTheCuesAndItsToggleOpensAndClosesTheSearch) {
    harness.loadUi(u"video/VideoTranscriptHeader.qml"_s,
                   {{u"search"_s, QVariant::fromValue(&search)}, {u"cueCount"_s, 3}}, QSize(360, 30));
    EXPECT_EQ(found(u"videoTranscriptTitle"_s)->property("text").toString(), u"Subtitle"_s);
    EXPECT_EQ(found(u"videoTranscriptCueCount"_s)->property("text").toString(), u"(3)"_s);
    harness.setRootProperty("cueCount", 0);
    EXPECT_EQ(found(u"videoTranscriptCueCount"_s)->property("text").toString(), u"(0)"_s);

    QQuickItem* toggle = found(u"videoTranscriptSearchToggle"_s);
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(toggle);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->text(QAccessible::Name), u"Search Transcript"_s);
    EXPECT_FALSE(face->state().checked);
    click(u"videoTranscriptSearchToggle"_s);
    EXPECT_TRUE(search.isTranscriptSearchVisible());
    EXPECT_TRUE(face->state().checked) << "the toggle reads as selected while the search is open";
    search.setTranscriptSearchText(u"tea"_s);
    click(u"videoTranscriptSearchToggle"_s);
    EXPECT_FALSE(search.isTranscriptSearchVisible());
    EXPECT_EQ(search.transcriptSearchText(), QString()) << "closing clears the query";
}

// The marks a row gets: every match in code units, only the first current
// and only for the selected cue; none without a query. A binding that reads
// the active query's text hears of each new query, not of every keystroke.
TEST_F(VideoTranscriptSearchBarViewTest, marksForARowFollowTheActiveQuery) {
    const auto marks = [](std::initializer_list<std::tuple<int, int, bool>> entries) {
        QVariantList list;
        for (const auto& [start, end, isCurrent] : entries)
            list.append(QVariantMap{{u"start"_s, start}, {u"end"_s, end}, {u"isCurrent"_s, isCurrent}});
        return list;
    };
    QSignalSpy queries(&search, &VideoTranscriptSearch::activeSearchQueryChanged);
    EXPECT_EQ(search.marksFor(u"tea tea"_s, true), QVariantList());
    EXPECT_EQ(search.activeSearchText(), QString());

    search.setTranscriptSearchText(u"Tea"_s);
    EXPECT_EQ(queries.count(), 1);
    EXPECT_EQ(search.activeSearchText(), u"Tea"_s);
    EXPECT_EQ(search.marksFor(u"tea, TEA"_s, true), marks({{0, 3, true}, {5, 8, false}}));
    EXPECT_EQ(search.marksFor(u"tea, TEA"_s, false), marks({{0, 3, false}, {5, 8, false}}));
    EXPECT_EQ(search.marksFor(u"coffee"_s, true), QVariantList());

    search.setTranscriptSearchText(u"Tea  "_s);
    EXPECT_EQ(queries.count(), 1) << "the same query after trimming";
    search.setTranscriptSearchText(u"Te"_s);
    EXPECT_EQ(queries.count(), 2);
    search.setTranscriptSearchText(u"   "_s);
    EXPECT_EQ(queries.count(), 3);
    EXPECT_EQ(search.activeSearchText(), QString());
    EXPECT_EQ(search.marksFor(u"tea"_s, true), QVariantList());
}

} // namespace
