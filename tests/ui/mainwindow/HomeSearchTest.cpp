/*
 * Checks which notes a home search finds, from one note up to a whole list. A query is expanded by
 * SearchTextQuery::scriptVariants, homeSearchMatches tests one note against those variants, and
 * runHomeSearch does so for a list and returns the query, the matching ids, an answer per note and
 * the entries it read. HomeSearchEntryCache supplies such entries and shares one copy between
 * calls until a note or the list changes. The tests lean on each other: the long-list test takes
 * its expected answers from homeSearchMatches, whose own rules the first test pins.
 */
#include "ui/mainwindow/HomeSearch.h"

#include "library/record/Message.h"
#include "support/PrintTo.h"
#include "text/SearchTextQuery.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// Each note gets a fresh id but the same two date values, so an order seen in results can come
// from the position in the list and not from the dates.
std::shared_ptr<Message> searchNote(const QString& text, std::optional<QString> title = std::nullopt,
                                    MessageTranscriptionStatus status = MessageTranscriptionStatus::normal) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-19 09:00"_s, 1'800'000'000.0,
                                          MessageSourceType::recorded, std::nullopt);
    note->setText(text);
    note->setTitle(title);
    note->setTranscriptionStatus(status);
    // Marks the status as the note's real one. The placeholder test turns this off again to keep a
    // normal note's text out of the search.
    note->setTranscriptionStatusIsAuthoritative(true);
    return note;
}

} // namespace

TEST(HomeSearch, matchesTheTextOfNormalNotesAndOtherwiseOnlyTheTitle) {
    struct Case {
        const char* name;
        std::shared_ptr<Message> note;
        QString query;
        bool matches;
    };
    // Rows work in pairs. "quarterly budget" on a failed note is not found by its text, and the
    // same text with the title "Budget call" is, so the title made the match. A single blank is a
    // real query and is not trimmed away, while an empty string matches nothing.
    const Case cases[] = {
        {"case, accents and width are ignored", searchNote(u"we met at the cafe"_s), u"CAFÉ"_s, true},
        {"full-width Latin", searchNote(u"release notes"_s), u"ｒｅｌｅａｓｅ"_s, true},
        {"a failed note by its text", searchNote(u"quarterly budget"_s, std::nullopt, MessageTranscriptionStatus::failed),
         u"budget"_s, false},
        {"a failed note by its title",
         searchNote(u"quarterly budget"_s, u"Budget call"_s, MessageTranscriptionStatus::failed), u"budget"_s, true},
        {"no speech, by its text", searchNote(u"hello"_s, std::nullopt, MessageTranscriptionStatus::noSpeech),
         u"hello"_s, false},
        {"an empty title", searchNote(u"x"_s, u""_s), u"x"_s, true},
        {"nothing in text or title", searchNote(u"alpha"_s, u"beta"_s), u"gamma"_s, false},
        {"a blank query finds a blank", searchNote(u"two words"_s), u" "_s, true},
        {"an empty query finds nothing", searchNote(u"anything"_s), u""_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(homeSearchMatches(*c.note, SearchTextQuery::scriptVariants(c.query)), c.matches);
    }
}

TEST(HomeSearch, aRunsResultsGoFromTheLastNoteToTheFirstAndItAnswersForEveryNote) {
    const auto a = searchNote(u"apple pie"_s);
    const auto b = searchNote(u"banana bread"_s);
    const auto c = searchNote(u"apple crumble"_s);
    const QList<std::shared_ptr<Message>> notes{a, b, c};
    const HomeSearchRun run = runHomeSearch(notes, u"apple"_s);
    ASSERT_TRUE(run.query.has_value());
    // "apple" is in a (index 0) and c (index 2); reading from the end gives c, then a.
    EXPECT_EQ(run.results, (QList<QUuid>{c->id(), a->id()}));
    // b is present with false, so a caller can tell a note that was tested and missed from one
    // that was not tested.
    EXPECT_EQ(run.answers, (QHash<QUuid, bool>{{a->id(), true}, {b->id(), false}, {c->id(), true}}));
    // And in the notes' own order, for a list of the same notes.
    ASSERT_TRUE(run.searched);
    ASSERT_EQ(run.searched->size(), 3u);
    EXPECT_EQ((*run.searched)[1].id, b->id());
    // Runs parallel to searched: index 1 is b, hence 0 between two ones.
    EXPECT_EQ(run.matched, (std::vector<char>{1, 0, 1}));

    // A null query leaves run.query unset, which differs from a query that was run and matched
    // nothing.
    const HomeSearchRun none = runHomeSearch(notes, QString());
    EXPECT_FALSE(none.query.has_value());
    EXPECT_TRUE(none.results.isEmpty());
    EXPECT_TRUE(none.answers.isEmpty());
}

// A note still showing a status placeholder ("Transcribing...") is found only
// through its title, never through the placeholder's text.
TEST(HomeSearch, aStatusPlaceholderIsNotSearched) {
    // The status is normal, which alone would let the text be searched; the flag cleared below is
    // what shuts it out.
    const auto placeholder = searchNote(u"Transcribing..."_s, u"Standup"_s, MessageTranscriptionStatus::normal);
    placeholder->setTranscriptionStatusIsAuthoritative(false);
    EXPECT_FALSE(homeSearchMatches(*placeholder, SearchTextQuery::scriptVariants(u"Transcribing"_s)));
    EXPECT_TRUE(homeSearchMatches(*placeholder, SearchTextQuery::scriptVariants(u"standup"_s)));
}

// A long list is tested on several threads at once; the run answers as one
// thread going through the notes would, in the same order.
TEST(HomeSearch, aLongListsRunAnswersAsATestOfEachNoteInTurn) {
    QList<std::shared_ptr<Message>> notes;
    const QString words[] = {u"plan"_s, u"Plän"_s, u"release"_s, u"ＰＬＡＮ"_s, u"lunch"_s};
    // The periods 5, 7 and 11 share no factor, so each mix of word, failed status and title turns
    // up within 385 notes. Note 0 is failed but titled "Planning", so it matches by its title
    // alone.
    for (int i = 0; i < 2'000; ++i) {
        const MessageTranscriptionStatus status =
            i % 7 == 0 ? MessageTranscriptionStatus::failed : MessageTranscriptionStatus::normal;
        notes.append(searchNote(words[i % 5] + u" number %1"_s.arg(i),
                                i % 11 == 0 ? std::optional<QString>(u"Planning"_s) : std::nullopt, status));
    }
    // A null entry in the middle must be skipped without an answer and without shifting the notes
    // after it.
    notes.insert(500, nullptr);
    const HomeSearchRun run = runHomeSearch(notes, u"plan"_s);
    ASSERT_TRUE(run.query);
    QList<QUuid> expected;
    for (qsizetype i = notes.size() - 1; i >= 0; --i) {
        if (!notes[i])
            continue;
        // Uses the run's own query, so both sides compare against the same variants.
        const bool matches = homeSearchMatches(*notes[i], *run.query);
        // value() gives false for an id that is absent, so a missing answer would pass here as a
        // miss; the size check after the loop catches that.
        EXPECT_EQ(run.answers.value(notes[i]->id()), matches) << i;
        if (matches)
            expected.append(notes[i]->id());
    }
    // The list has 2,001 entries, and the null one gets no answer.
    EXPECT_EQ(run.answers.size(), 2'000);
    EXPECT_EQ(run.results, expected);
    // Three words of five match and six notes of seven are normal, about 2,000 * 3/5 * 6/7 = 1,028
    // matches before titles add more. The bound keeps the comparison from passing on nearly empty
    // lists.
    EXPECT_GT(run.results.size(), 1'000);
}

// The copies a search reads are kept while no stored field of any note is
// assigned: the same copies come back, shared; a change copies again, and
// the copies follow the notes that come, go or change in any field the
// search reads.
TEST(HomeSearch, theCopiedNotesAreKeptUntilANoteChanges) {
    const auto a = searchNote(u"apple pie"_s);
    const auto b = searchNote(u"banana bread"_s);
    QList<std::shared_ptr<Message>> notes{a, b};
    HomeSearchEntryCache cache;
    const auto first = cache.entries(notes);
    ASSERT_EQ(first->size(), 2u);
    // Compares the shared pointers, so an equal but newly made copy would fail.
    EXPECT_EQ(cache.entries(notes), first);

    // Flattens each entry to text|title|status number, with "-" for no title; 0 is normal and 1 is
    // failed.
    const auto texts = [](const std::vector<HomeSearchEntry>& entries) {
        QStringList shown;
        for (const HomeSearchEntry& entry : entries)
            shown.append(entry.fields.text + u'|' + entry.title.value_or(u"-"_s) + u'|' +
                         QString::number(static_cast<int>(entry.fields.transcriptionStatus)));
        return shown;
    };
    struct Step {
        const char* name;
        std::function<void()> change;
        QStringList copied;
    };
    const auto c = searchNote(u"cherry tart"_s);
    // A different object with b's id and no title. A cache that compared ids alone would go on
    // returning "banana bread|Baking".
    const auto sameIdAsB = std::make_shared<Message>(b->id(), u"2026-12-19 09:00"_s, 1'800'000'000.0,
                                                     MessageSourceType::recorded, std::nullopt);
    sameIdAsB->setText(u"banana split"_s);
    // The steps build on each other, so their order counts: by the last one the list is c, b,
    // which is why index 1 is the note to replace.
    const Step steps[] = {
        {"a text", [&] { a->setText(u"apple crumble"_s); }, {u"apple crumble|-|0"_s, u"banana bread|-|0"_s}},
        {"a title", [&] { b->setTitle(u"Baking"_s); }, {u"apple crumble|-|0"_s, u"banana bread|Baking|0"_s}},
        {"a status",
         [&] { a->setTranscriptionStatus(MessageTranscriptionStatus::failed); },
         {u"apple crumble|-|1"_s, u"banana bread|Baking|0"_s}},
        {"a note that comes", [&] { notes.prepend(c); },
         {u"cherry tart|-|0"_s, u"apple crumble|-|1"_s, u"banana bread|Baking|0"_s}},
        {"a note that goes", [&] { notes.removeOne(a); }, {u"cherry tart|-|0"_s, u"banana bread|Baking|0"_s}},
        {"another note of the same id", [&] { notes[1] = sameIdAsB; }, {u"cherry tart|-|0"_s, u"banana split|-|0"_s}},
    };
    // Holding the previous copy keeps its address in use, so a new copy cannot land there and look
    // unchanged to the pointer comparison.
    std::shared_ptr<const std::vector<HomeSearchEntry>> last = first;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const auto copied = cache.entries(notes);
        EXPECT_NE(copied, last);
        EXPECT_EQ(texts(*copied), step.copied);
        // One change costs one copy; asking again returns it.
        EXPECT_EQ(cache.entries(notes), copied);
        last = copied;
    }
    // What a run searched stays as it was copied.
    EXPECT_EQ(texts(*first), (QStringList{u"apple pie|-|0"_s, u"banana bread|-|0"_s}));
    // No note has changed here, so a new pointer shows that clear() itself dropped the kept copy.
    cache.clear();
    EXPECT_NE(cache.entries(notes), last);
}
