/*
 * Drives the spoken search-result count with a clock that moves only when a test advances it, and
 * collects the spoken texts in a list. Each non-blank query update restarts a delay of 0.7
 * seconds, and only at its end is the count provider called and a text spoken. The tests also
 * settle which events make the announcer forget its last announcement, since a repeat of the same
 * query and count is otherwise dropped.
 */
#include "ui/design/SearchCountAnnouncer.h"

#include "fakes/core/FakeClock.h"
#include "support/PrintTo.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

class SearchCountAnnouncerTest : public testing::Test {
protected:
    // A provider that reads the count the test holds when it is asked.
    std::function<std::optional<int>()> currentCount() {
        // Counting the calls lets a test tell a provider asked too early, or not at all, from one
        // whose answer led to no speech.
        return [this] {
            ++countReads;
            return count;
        };
    }
    void type(const QString& query) { announcer.update(query, currentCount()); }

    FakeClock clock;
    bool enabled = true;
    std::optional<int> count = 3;
    int countReads = 0;
    QStringList spoken;
    // Declared last because its callbacks use enabled and spoken and it works with the clock:
    // members are built in this order and destroyed in reverse, so the announcer goes first.
    SearchCountAnnouncer announcer{clock, [this] { return enabled; },
                                   [this](const QString& text) { spoken.append(text); }};
};

} // namespace

TEST_F(SearchCountAnnouncerTest, announcesOnceForTheFullQueryWhenTypingSettles) {
    type(u"m"_s);
    clock.advance(0.3);
    type(u"mi"_s);
    clock.advance(0.3);
    type(u"mil"_s);
    // The last letter came at 0.6 seconds, so the text is due at 1.3. Here the clock stands at
    // 1.299, well over 0.7 seconds after the first two letters, which shows that each update
    // replaced the earlier delay.
    clock.advance(0.699);
    EXPECT_TRUE(spoken.isEmpty());
    EXPECT_EQ(countReads, 0);
    clock.advance(0.001);
    EXPECT_EQ(spoken, QStringList{u"3 results"_s});
    EXPECT_EQ(countReads, 1);
    clock.advance(5.0);
    EXPECT_EQ(spoken.size(), 1);
}

TEST_F(SearchCountAnnouncerTest, readsTheCountWhenTheDelayEnds) {
    type(u"milk"_s);
    // Changed after the update but before the delay ends; a count taken at the update would give
    // "3 results".
    count = 1;
    clock.advance(std::chrono::duration_cast<std::chrono::milliseconds>(SearchCountAnnouncer::delayNanoseconds));
    EXPECT_EQ(spoken, QStringList{u"1 result"_s});
}

TEST_F(SearchCountAnnouncerTest, theSameQueryAndCountAreAnnouncedOnce) {
    type(u"milk"_s);
    clock.advance(1.0);
    // Trimmed, this is the same query, and the count is still 3, so nothing is said. Once the
    // count drops to 0 the same query is news again.
    type(u" milk \n"_s);
    clock.advance(1.0);
    count = 0;
    type(u"milk"_s);
    clock.advance(1.0);
    EXPECT_EQ(spoken, (QStringList{u"3 results"_s, u"No match"_s}));
}

TEST_F(SearchCountAnnouncerTest, clearingTheQueryMakesItNewsAgain) {
    type(u"milk"_s);
    clock.advance(1.0);
    // Without this step the second "milk" would be dropped as a repeat of the same query and
    // count.
    type(QString());
    type(u"milk"_s);
    clock.advance(1.0);
    EXPECT_EQ(spoken, (QStringList{u"3 results"_s, u"3 results"_s}));
}

TEST_F(SearchCountAnnouncerTest, aBlankQuerySchedulesNothingAndForgetsTheLastAnnouncement) {
    type(u"milk"_s);
    clock.advance(1.0);
    type(u"mil"_s);
    // "mil" has just started a delay, so the blank query has to cancel it as well as start none of
    // its own.
    type(u"  \n "_s);
    EXPECT_EQ(clock.pendingTimerCount(), 0);
    clock.advance(1.0);
    type(u"milk"_s);
    clock.advance(1.0);
    EXPECT_EQ(spoken, (QStringList{u"3 results"_s, u"3 results"_s}));
}

TEST_F(SearchCountAnnouncerTest, withoutAScreenReaderNothingIsScheduledAndTheLastAnnouncementStays) {
    type(u"milk"_s);
    clock.advance(1.0);
    enabled = false;
    // This update starts no timer and does not replace the remembered "milk" with 3 results, which
    // is why "milk" stays silent once the reader is back.
    type(u"cheese"_s);
    EXPECT_EQ(clock.pendingTimerCount(), 0);
    enabled = true;
    type(u"milk"_s);
    clock.advance(1.0);
    EXPECT_EQ(spoken, QStringList{u"3 results"_s});
}

TEST_F(SearchCountAnnouncerTest, noCountMeansNothingIsSaid) {
    // The provider is still asked once when the delay ends; its missing answer is what suppresses
    // the speech.
    count = std::nullopt;
    type(u"milk"_s);
    clock.advance(1.0);
    EXPECT_TRUE(spoken.isEmpty());
    EXPECT_EQ(countReads, 1);
}

TEST_F(SearchCountAnnouncerTest, closingTheSearchCancelsThePendingAnnouncement) {
    type(u"milk"_s);
    announcer.cancelPending();
    clock.advance(1.0);
    EXPECT_TRUE(spoken.isEmpty());
    EXPECT_EQ(countReads, 0);
}

TEST(SearchCountAnnouncer, aDestroyedAnnouncerSaysNothing) {
    FakeClock clock;
    QStringList spoken;
    auto announcer = std::make_unique<SearchCountAnnouncer>(
        clock, [] { return true; }, [&](const QString& text) { spoken.append(text); });
    announcer->update(u"milk"_s, [] { return std::optional<int>(2); });
    // Destroyed with its delay still running while the clock lives on, so the timer must not call
    // back into it.
    announcer.reset();
    clock.advance(1.0);
    EXPECT_TRUE(spoken.isEmpty());
}
