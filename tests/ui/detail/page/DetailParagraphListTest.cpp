// The page's paragraph loading over the app-wide state on fakes: one or two
// stages, overtaken rebuilds, text changes with and without a waiting edit,
// meeting speaker lines, timings made for a note without any and kept on it,
// and the whole text when none can be had. The event loop is driven turn by
// turn; timings are made by a scripted recovery the test holds and releases.
#include "DetailPageFixture.h"

#include "core/GraphemeClusters.h"
#include "support/LogCapture.h"
#include "support/TimedLineBreaks.h"
#include "ui/detail/DetailParagraphList.h"

#include <QCoreApplication>
#include <QEvent>

#include <coroutine>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs the work queued for the event loop's next turn (not what that work
// queues in turn).
void nextTurn() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

void drainTurns() {
    for (int turn = 0; turn < 20; ++turn)
        nextTurn();
}

// Timed lines made on request, answered when the test releases them.
struct HeldRecovery {
    struct Wait {
        HeldRecovery& held;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) { held.waiting.append(waiting); }
        void await_resume() const noexcept {}
    };
    DetailParagraphList::TimestampRecovery recovery() {
        return [this](std::shared_ptr<Message>) -> QCoro::Task<std::optional<QString>> {
            ++asked;
            if (holds)
                co_await Wait{*this};
            // A copy: the task's promise moves from what it is given.
            std::optional<QString> given = answer;
            co_return given;
        };
    }
    // Resumes the oldest waiting request.
    void releaseOne() {
        ASSERT_FALSE(waiting.isEmpty());
        waiting.takeFirst().resume();
    }
    std::optional<QString> answer;
    bool holds = false;
    int asked = 0;
    QList<std::coroutine_handle<>> waiting;
};

QString timedLine(int second, const QString& text) {
    return u"[00:%1:%2.000 --> 00:%1:%3.500] %4"_s.arg(second / 60, 2, 10, QChar(u'0'))
        .arg(second % 60, 2, 10, QChar(u'0'))
        .arg(second % 60, 2, 10, QChar(u'0'))
        .arg(text);
}

// `count` words, each its own paragraph in the text, each on its own timed
// line.
struct TimedWords {
    explicit TimedWords(int count) {
        QStringList words;
        QStringList lines;
        for (int i = 0; i < count; ++i) {
            words << u"Word%1."_s.arg(i);
            lines << timedLine(i, words.last());
        }
        text = words.join(u"\n\n"_s);
        timed = lines.join(u'\n');
    }
    QString text;
    QString timed;
};

class DetailParagraphListTest : public ::testing::Test, public DetailPageFixture {
protected:
    DetailParagraphList& list(const std::shared_ptr<Message>& note) {
        lists.push_back(std::make_unique<DetailParagraphList>(
            DetailParagraphList::Services{*state, recovery.recovery(), [this] { return duration; }, editing()}, note));
        DetailParagraphList& made = *lists.back();
        made.openPendingParagraphEdit = [this](bool isComplete) { editSteps.append(isComplete); };
        made.refreshDerivedState = [this] { ++refreshes; };
        return made;
    }
    std::shared_ptr<Message> timedNote(const TimedWords& words) {
        auto note = addNote(words.text, false);
        note->setTimestampedText(words.timed);
        return note;
    }
    // What the list's second stages append, as (first index, count).
    static std::shared_ptr<QList<std::pair<int, int>>> appendsOf(DetailParagraphList& list) {
        auto appends = std::make_shared<QList<std::pair<int, int>>>();
        QObject::connect(&list, &DetailParagraphList::paragraphsAppended,
                         [appends](int first, int count) { appends->append({first, count}); });
        return appends;
    }
    static QStringList texts(const DetailParagraphList& list) {
        QStringList found;
        for (const TranscriptParagraph& paragraph : list.paragraphs())
            found << paragraph.text;
        return found;
    }

    LogCapture log;
    HeldRecovery recovery;
    double duration = 0;
    QList<bool> editSteps;
    int refreshes = 0;
    std::vector<std::unique_ptr<DetailParagraphList>> lists;
};

} // namespace

TEST_F(DetailParagraphListTest, fiftyLinesLoadInOneStage) {
    const TimedWords words(50);
    DetailParagraphList& paragraphs = list(timedNote(words));
    paragraphs.rebuildParagraphs();
    EXPECT_TRUE(paragraphs.paragraphs().isEmpty()) << "the rebuild starts on a later turn";
    nextTurn();
    ASSERT_EQ(paragraphs.paragraphs().size(), 50);
    EXPECT_EQ(paragraphs.paragraphs().last().id, 49);
    EXPECT_EQ(paragraphs.paragraphs().last().text, u"Word49."_s);
    EXPECT_EQ(paragraphs.paragraphs()[3].rangeInMessageText, (CharacterRange{24, 30}));
    EXPECT_EQ(paragraphs.flattenedSegments().size(), 50);
    EXPECT_EQ(paragraphs.flattenedSegments()[2], (std::pair{2.0, 2.5}));
    EXPECT_EQ(paragraphs.paragraphRangesText(), words.text);
    EXPECT_EQ(editSteps, QList<bool>{true});
    EXPECT_EQ(refreshes, 1);
    drainTurns();
    EXPECT_EQ(paragraphs.paragraphs().size(), 50);
    EXPECT_EQ(log.count(u"DetailedTranscriptionView: Loaded initial 50 paragraphs."_s), 1);
    EXPECT_EQ(log.countStartingWith(u"DetailedTranscriptionView: Loaded remaining"_s), 0);
}

TEST_F(DetailParagraphListTest, fiftyOneLinesLoadFiftyFirstAndOneLater) {
    const TimedWords words(51);
    DetailParagraphList& paragraphs = list(timedNote(words));
    const auto appended = appendsOf(paragraphs);
    paragraphs.rebuildParagraphs();
    nextTurn();
    EXPECT_EQ(paragraphs.paragraphs().size(), 50);
    EXPECT_EQ(editSteps, QList<bool>{false});
    nextTurn();
    ASSERT_EQ(paragraphs.paragraphs().size(), 51);
    EXPECT_EQ(paragraphs.paragraphs().last().id, 50);
    EXPECT_EQ(paragraphs.paragraphs().last().text, u"Word50."_s);
    EXPECT_EQ(paragraphs.paragraphs().last().rangeInMessageText->start, words.text.lastIndexOf(u"Word50."_s));
    EXPECT_EQ(paragraphs.flattenedSegments().size(), 51);
    EXPECT_EQ(editSteps, (QList<bool>{false, true}));
    EXPECT_EQ(*appended, (QList<std::pair<int, int>>{{50, 1}}));
    EXPECT_EQ(log.count(u"DetailedTranscriptionView: Loaded initial 50 paragraphs."_s), 1);
    EXPECT_EQ(log.count(u"DetailedTranscriptionView: Loaded remaining 1 paragraphs."_s), 1);
}

// Paragraphs of the given numbers of timed lines: the lines of one paragraph
// stand on one line of the text, the paragraphs are apart by blank lines.
// `missing` lines are timed but not in the text, so they end no paragraph.
TimedWords timedParagraphs(const QList<int>& sizes, const QSet<int>& missing = {}) {
    TimedWords made(0);
    QStringList paragraphs;
    QStringList lines;
    for (int size : sizes) {
        QStringList words;
        for (int i = 0; i < size; ++i) {
            const int line = int(lines.size());
            lines << timedLine(line, u"Word%1."_s.arg(line));
            if (!missing.contains(line))
                words << u"Word%1."_s.arg(line);
        }
        paragraphs << words.join(u' ');
    }
    made.text = paragraphs.join(u"\n\n"_s);
    made.timed = lines.join(u'\n');
    return made;
}

// Wherever the paragraphs end, before, at, across or well after the first
// stage's fiftieth line, the page ends with the paragraphs that all the lines
// give at once; the first stage shows only whole ones, and no more than its
// fifty lines where one of them ends a paragraph.
TEST_F(DetailParagraphListTest, theStagesShowTheParagraphsAllTheLinesMake) {
    struct Case {
        const char* name;
        QList<int> sizes;
        QSet<int> missing;
        // The paragraphs the first stage shows.
        int firstStage;
        // The lines of each paragraph shown, when not `sizes`.
        QList<int> shownSizes = {};
    };
    const Case cases[] = {
        {"ends before the boundary", {45, 10, 65}, {}, 1},
        {"ends at the boundary", {20, 30, 40}, {}, 2},
        {"spans the 50th and 51st lines", {30, 40, 50}, {}, 1},
        {"ends right after the boundary", {10, 41, 9}, {}, 1},
        {"first paragraph longer than a stage", {70, 10, 40}, {}, 2},
        {"first paragraph longer than two stages", {130, 5, 40}, {}, 2},
        {"one paragraph", {120}, {}, 1},
        {"a missing 50th line inside a paragraph", {20, 40, 10}, {49}, 1},
        // The line before the missing one ends the paragraph in its place.
        {"a missing 50th line ending a paragraph", {50, 10}, {49}, 1, {49, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimedWords words = timedParagraphs(c.sizes, c.missing);
        const QList<TranscriptParagraph> whole = buildTranscriptParagraphs(
            locateTimedSegments(words.text, parseTimestampedSegments(words.timed)).lines, words.text, 0);
        editSteps.clear();
        DetailParagraphList& paragraphs = list(timedNote(words));
        const auto appended = appendsOf(paragraphs);
        paragraphs.rebuildParagraphs();
        nextTurn();
        const QList<TranscriptParagraph> first = paragraphs.paragraphs();
        EXPECT_EQ(first.size(), c.firstStage);
        EXPECT_TRUE(first.size() <= whole.size() && std::equal(first.cbegin(), first.cend(), whole.cbegin()));
        drainTurns();
        EXPECT_EQ(paragraphs.paragraphs(), whole);
        const bool inOneStage = c.firstStage == int(whole.size());
        EXPECT_EQ(editSteps, inOneStage ? QList<bool>{true} : (QList<bool>{false, true}));
        if (!inOneStage) {
            EXPECT_EQ(*appended, (QList<std::pair<int, int>>{{c.firstStage, int(whole.size()) - c.firstStage}}));
        }
        // Each paragraph holds the lines of one paragraph of the text.
        const QList<int>& shownSizes = c.shownSizes.isEmpty() ? c.sizes : c.shownSizes;
        ASSERT_EQ(whole.size(), shownSizes.size());
        for (qsizetype i = 0; i < whole.size(); ++i)
            EXPECT_EQ(whole[i].originalSegments.size(), shownSizes[i]) << i;
    }
}

// Only the latest rebuild shows; the overtaken one says nothing.
TEST_F(DetailParagraphListTest, aSecondRebuildOvertakesTheFirst) {
    auto note = timedNote(TimedWords(3));
    DetailParagraphList& paragraphs = list(note);
    paragraphs.rebuildParagraphs();
    const QUuid first = paragraphs.paragraphRebuildGeneration();
    note->setTimestampedText(timedLine(0, u"Word0. Word1. Word2."_s));
    paragraphs.rebuildParagraphs();
    EXPECT_NE(paragraphs.paragraphRebuildGeneration(), first);
    drainTurns();
    EXPECT_EQ(texts(paragraphs), QStringList{u"Word0. Word1. Word2."_s});
    EXPECT_EQ(editSteps, QList<bool>{true});
    EXPECT_EQ(log.count(u"DetailedTranscriptionView: Loaded initial 1 paragraphs."_s), 1);
    EXPECT_EQ(log.countStartingWith(u"DetailedTranscriptionView: Loaded initial"_s), 1);
}

// A rebuild overtaken by a later one during its second stage appends nothing.
TEST_F(DetailParagraphListTest, anOvertakenSecondStageAppendsNothing) {
    auto note = timedNote(TimedWords(60));
    DetailParagraphList& paragraphs = list(note);
    paragraphs.rebuildParagraphs();
    nextTurn();
    ASSERT_EQ(paragraphs.paragraphs().size(), 50);
    note->setTimestampedText(timedLine(0, u"Word0."_s));
    paragraphs.rebuildParagraphs();
    drainTurns();
    EXPECT_EQ(texts(paragraphs), QStringList{u"Word0."_s});
    EXPECT_EQ(log.countStartingWith(u"DetailedTranscriptionView: Loaded remaining"_s), 0);
}

// Without a waiting edit, the old list stays and nothing is rebuilt.
TEST_F(DetailParagraphListTest, aTextChangeWithoutAWaitingEditKeepsTheOldList) {
    const TimedWords words(2);
    auto note = timedNote(words);
    DetailParagraphList& paragraphs = list(note);
    paragraphs.rebuildParagraphs();
    nextTurn();
    ASSERT_EQ(paragraphs.paragraphs().size(), 2);
    paragraphs.rebuildParagraphs();
    const QUuid generation = paragraphs.paragraphRebuildGeneration();
    note->setText(u"Word0. changed"_s);
    drainTurns();
    EXPECT_EQ(texts(paragraphs), (QStringList{u"Word0."_s, u"Word1."_s}));
    EXPECT_EQ(paragraphs.paragraphRangesText(), words.text);
    EXPECT_EQ(paragraphs.paragraphRebuildGeneration(), generation) << "no rebuild was started";
    EXPECT_EQ(editSteps, QList<bool>{true});
    EXPECT_EQ(log.countStartingWith(u"DetailedTranscriptionView: paragraph rebuild overtaken"_s), 0);
}

// A waiting edit gets one retry over the new text.
TEST_F(DetailParagraphListTest, aTextChangeWhileAnEditWaitsRebuildsOnceMore) {
    auto note = timedNote(TimedWords(2));
    DetailParagraphList& paragraphs = list(note);
    paragraphs.setParagraphsStale(true);
    paragraphs.setPendingEditParagraphId(1);
    paragraphs.rebuildParagraphs();
    note->setText(u"Word0.\n\nWord1. more"_s);
    nextTurn();
    EXPECT_TRUE(paragraphs.paragraphs().isEmpty());
    EXPECT_EQ(log.count(u"DetailedTranscriptionView: paragraph rebuild overtaken by a text change — rebuilding once more"_s), 1);
    nextTurn();
    EXPECT_EQ(paragraphs.paragraphRangesText(), u"Word0.\n\nWord1. more"_s);
    EXPECT_EQ(texts(paragraphs), (QStringList{u"Word0."_s, u"Word1."_s}));
    EXPECT_EQ(editSteps, QList<bool>{true});
    EXPECT_TRUE(paragraphs.paragraphsStale()) << "the editor's own step clears it";
    EXPECT_EQ(paragraphs.pendingEditParagraphId(), 1);
    EXPECT_EQ(log.countStartingWith(u"DetailedTranscriptionView: paragraph rebuild overtaken by a text change twice"_s), 0);
}

// A retry overtaken by a text change as well gives the waiting edit up.
TEST_F(DetailParagraphListTest, aSecondOvertakingGivesTheWaitingEditUp) {
    auto note = timedNote(TimedWords(2));
    DetailParagraphList& paragraphs = list(note);
    paragraphs.setParagraphsStale(true);
    paragraphs.setPendingEditParagraphId(0);
    paragraphs.rebuildParagraphs();
    note->setText(u"first change"_s);
    nextTurn();
    note->setText(u"second change"_s);
    drainTurns();
    EXPECT_TRUE(paragraphs.paragraphs().isEmpty());
    EXPECT_FALSE(paragraphs.paragraphsStale());
    EXPECT_EQ(paragraphs.pendingEditParagraphId(), std::nullopt);
    EXPECT_TRUE(editSteps.isEmpty());
    EXPECT_EQ(log.count(u"DetailedTranscriptionView: paragraph rebuild overtaken by a text change — rebuilding once more"_s), 1);
    EXPECT_EQ(log.count(u"DetailedTranscriptionView: paragraph rebuild overtaken by a text change twice — stopped waiting"_s), 1);
}

TEST_F(DetailParagraphListTest, aMeetingNoteShowsOneParagraphPerClockTime) {
    auto note = addNote(u"[00:00:05] Me: Hello\n[00:00:05] Others: Hi there"_s, false);
    note->setMeetingSessionID(QUuid::createUuid());
    note->setTimestampedText(timedLine(1, u"Hello"_s));
    DetailParagraphList& paragraphs = list(note);
    paragraphs.rebuildParagraphs();
    drainTurns();
    ASSERT_EQ(paragraphs.paragraphs().size(), 1);
    EXPECT_EQ(paragraphs.paragraphs()[0].startTime, 5);
    EXPECT_EQ(paragraphs.paragraphs()[0].endTime, 35);
    EXPECT_EQ(paragraphs.paragraphs()[0].text, note->text());
    EXPECT_EQ(editSteps, QList<bool>{true});
    EXPECT_EQ(log.countStartingWith(u"DetailedTranscriptionView: Loaded initial"_s), 0);
}

// Without the two sides' labels a meeting note loads from its timed lines.
TEST_F(DetailParagraphListTest, aMeetingNoteWithoutSpeakerLabelsLoadsItsTimedLines) {
    auto note = timedNote(TimedWords(2));
    note->setMeetingSessionID(QUuid::createUuid());
    DetailParagraphList& paragraphs = list(note);
    paragraphs.rebuildParagraphs();
    drainTurns();
    EXPECT_EQ(texts(paragraphs), (QStringList{u"Word0."_s, u"Word1."_s}));
    EXPECT_EQ(paragraphs.paragraphs()[1].startTime, 1);
}

// Timings made for a note without any are kept on it, and its paragraphs
// come from them.
TEST_F(DetailParagraphListTest, timingsMadeForANoteAreWrittenBack) {
    const TimedWords words(2);
    auto note = addNote(words.text, false);
    note->setTimestampedText(u""_s);
    recovery.answer = words.timed;
    DetailParagraphList& paragraphs = list(note);
    paragraphs.rebuildParagraphs();
    drainTurns();
    EXPECT_EQ(recovery.asked, 1);
    EXPECT_EQ(note->timestampedText(), words.timed);
    EXPECT_EQ(texts(paragraphs), (QStringList{u"Word0."_s, u"Word1."_s}));
    EXPECT_EQ(log.count(u"DetailedTranscriptionView: Timestamped text not found, generating..."_s), 1);
}

// Made timings land only on the note they were made for: still listed,
// the same rebuild, the same text.
TEST_F(DetailParagraphListTest, timingsAreNotWrittenBackWhereTheNoteMovedOn) {
    const TimedWords words(2);
    recovery.answer = words.timed;
    recovery.holds = true;
    {
        auto changed = addNote(words.text, false);
        DetailParagraphList& paragraphs = list(changed);
        paragraphs.rebuildParagraphs();
        nextTurn();
        changed->setText(u"Other text"_s);
        recovery.releaseOne();
        EXPECT_EQ(changed->timestampedText(), std::nullopt) << "text changed";
        EXPECT_TRUE(paragraphs.paragraphs().isEmpty());
    }
    {
        auto overtaken = addNote(words.text, false);
        DetailParagraphList& paragraphs = list(overtaken);
        paragraphs.rebuildParagraphs();
        nextTurn();
        paragraphs.rebuildParagraphs();
        recovery.releaseOne();
        EXPECT_EQ(overtaken->timestampedText(), std::nullopt) << "rebuild overtaken";
        nextTurn();
        recovery.releaseOne();
        EXPECT_EQ(overtaken->timestampedText(), words.timed) << "the current rebuild writes";
    }
    {
        auto stray = std::make_shared<Message>(QUuid::createUuid(), u"t"_s, 1.0, MessageSourceType::recorded,
                                               std::nullopt);
        stray->setText(words.text);
        DetailParagraphList& paragraphs = list(stray);
        paragraphs.rebuildParagraphs();
        nextTurn();
        recovery.releaseOne();
        EXPECT_EQ(stray->timestampedText(), std::nullopt) << "not in the note list";
        EXPECT_EQ(paragraphs.paragraphs().size(), 2) << "the paragraphs still load";
    }
    {
        auto deleted = addNote(words.text, false);
        deleted->setIsDeleted(true);
        DetailParagraphList& paragraphs = list(deleted);
        paragraphs.rebuildParagraphs();
        nextTurn();
        recovery.releaseOne();
        EXPECT_EQ(deleted->timestampedText(), std::nullopt) << "in the recycle bin";
    }
    {
        auto timedMeanwhile = addNote(words.text, false);
        DetailParagraphList& paragraphs = list(timedMeanwhile);
        paragraphs.rebuildParagraphs();
        nextTurn();
        timedMeanwhile->setTimestampedText(timedLine(7, u"Own"_s));
        recovery.releaseOne();
        EXPECT_EQ(timedMeanwhile->timestampedText(), timedLine(7, u"Own"_s)) << "timed meanwhile";
    }
}

TEST_F(DetailParagraphListTest, withoutTimingsTheWholeTextIsOneParagraph) {
    auto note = addNote(u"All of it\n\nin one"_s, false);
    DetailParagraphList& paragraphs = list(note);
    for (const std::optional<QString>& answer : {std::optional<QString>(), std::optional<QString>(u""_s)}) {
        recovery.answer = answer;
        paragraphs.rebuildParagraphs();
        drainTurns();
        ASSERT_EQ(paragraphs.paragraphs().size(), 1);
        const TranscriptParagraph& whole = paragraphs.paragraphs()[0];
        EXPECT_EQ(whole.text, note->text());
        EXPECT_EQ(whole.endTime, 0) << "the duration is not known yet";
        EXPECT_EQ(whole.rangeInMessageText, (CharacterRange{0, 17}));
        EXPECT_EQ(note->timestampedText(), std::nullopt);
    }
    EXPECT_EQ(recovery.asked, 2);
    EXPECT_EQ(log.count(u"DetailedTranscriptionView: Failed to get timestamped text. Showing full text."_s), 2);
    duration = 42;
    paragraphs.rebuildParagraphs();
    drainTurns();
    EXPECT_EQ(paragraphs.paragraphs()[0].endTime, 42);
}

// The page shows every word of a timed line whose words hold line breaks in
// that line's paragraph, found in the note's text where it stands.
TEST_F(DetailParagraphListTest, showsEveryWordOfALineInItsParagraphWhateverLineBreaksItHolds) {
    for (const TimedLineBreaks::Case& c : TimedLineBreaks::cases()) {
        SCOPED_TRACE(c.name);
        const QString first = c.first.trimmed();
        const QString second = c.second.trimmed();
        auto note = addNote(first + u"\n\n"_s + second, false);
        note->setTimestampedText(c.timedText);
        DetailParagraphList& paragraphs = list(note);
        paragraphs.rebuildParagraphs();
        drainTurns();
        EXPECT_EQ(recovery.asked, 0);
        EXPECT_EQ(texts(paragraphs), (QStringList{first, second}));
        ASSERT_EQ(paragraphs.paragraphs().size(), 2);
        const qsizetype firstLength = graphemeClusterBoundaries(first).size() - 1;
        EXPECT_EQ(paragraphs.paragraphs()[0].rangeInMessageText, (CharacterRange{0, firstLength}));
        EXPECT_EQ(paragraphs.paragraphs()[1].startTime, TimedLineBreaks::kFirstEnd);
        EXPECT_EQ(paragraphs.paragraphs()[1].endTime, TimedLineBreaks::kSecondEnd);
        EXPECT_EQ(note->timestampedText(), c.timedText) << "the stored lines stay as they are";
    }
}

// Lines that carry no text give no segment: the whole text shows.
TEST_F(DetailParagraphListTest, timedLinesWithoutTextShowTheWholeText) {
    auto note = addNote(u"Spoken words"_s, false);
    note->setTimestampedText(u"[00:00:01.000 --> 00:00:02.000]\n[00:00:02.000 --> 00:00:03.000] "_s);
    DetailParagraphList& paragraphs = list(note);
    paragraphs.rebuildParagraphs();
    drainTurns();
    EXPECT_EQ(recovery.asked, 0);
    EXPECT_EQ(texts(paragraphs), QStringList{u"Spoken words"_s});
    EXPECT_FALSE(paragraphs.paragraphs()[0].hasSegments());
}

// The running program's page loads its paragraphs when it appears, over the
// dispatch's own recovery: a note with timed lines answers from them.
TEST_F(DetailParagraphListTest, thePageLoadsItsParagraphsWhenItAppears) {
    const TimedWords words(3);
    auto note = timedNote(words);
    auto page = std::make_unique<DetailedTranscriptionViewModel>(
        DetailedTranscriptionViewModel::Services{*state, harness.settings, harness.clock, dialogs, exportServices,
                                                 &harness.pasteboard, &announcer, {}, {}, false},
        note, false);
    int changes = 0;
    QObject::connect(page.get(), &DetailedTranscriptionViewModel::transcriptParagraphsChanged,
                     [&changes] { ++changes; });
    page->appeared();
    harness.clock.advance(std::chrono::milliseconds(0));
    drainTurns();
    ASSERT_EQ(page->transcriptParagraphs().size(), 3);
    EXPECT_EQ(page->transcriptParagraphs()[2].text, u"Word2."_s);
    EXPECT_EQ(changes, 1);
}
