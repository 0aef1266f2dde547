#include "state/VirevidState.h"
#include "state/library/LibraryState.h"

#include "state/StateHarness.h"
#include "library/record/Message.h"
#include "support/PrintTo.h"
#include "text/TimestampedTranscriptLines.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kProjectedRaw = u"Good morning. We start with the figures."_s;
const QString kProjectedRawLines =
    u"[00:00:00.000 --> 00:00:01.500] Good morning.\n[00:00:01.500 --> 00:00:04.000] We start with the figures.\n"_s;

// Shown and raw fields start out equal, so applying the projection to an untouched note has
// nothing to rewrite. The default id is made anew at each call; passing an id gives a second
// object for the same note, which the cache and the message list must then tell apart by more than
// the id.
std::shared_ptr<Message> projectedNote(MessageSourceType source = MessageSourceType::recorded,
                                       const QUuid& id = QUuid::createUuid()) {
    auto note = std::make_shared<Message>(id, u"2026-01-01 10:00"_s, 1'767'261'600.0, source, std::nullopt);
    note->setRawText(kProjectedRaw);
    note->setText(kProjectedRaw);
    note->setRawTimestampedText(kProjectedRawLines);
    note->setTimestampedText(kProjectedRawLines);
    return note;
}

// The member order matters: `speakers` refers into `harness` and `state` is made from it, so
// `harness` comes first, and in destruction the state goes before it.
class VirevidStateProjectionTest : public ::testing::Test {
protected:
    // Marks the note's cached projection, so that a later answer shows
    // whether it came from the cache.
    void markCached(const Message& note) {
        // The check must come first, because the [] below would insert an empty entry for an
        // unknown id and so make the cache look filled. A failed ASSERT leaves only this helper,
        // not the test that called it.
        ASSERT_TRUE(state->library().projectionCache.store.contains(note.id()));
        state->library().projectionCache.store[note.id()].value.displayText = u"from the cache"_s;
    }

    StateHarness harness;
    FakeSpeakerAlignment& speakers = harness.speakerAlignment;
    std::unique_ptr<VirevidState> state = harness.makeState();
};

} // namespace

// Each case fills the cache, overwrites the cached text with a marker, changes one thing and asks
// again. Getting the marker back means the old entry was used; any other text means the projection
// was computed anew.
TEST_F(VirevidStateProjectionTest, answersFromTheCacheUntilTheRawTextEditRawLinesOrMeetingFlagChange) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Message>(std::shared_ptr<Message>)> change;
        bool recomputes;
    };
    const Case cases[] = {
        {"nothing", [](auto note) { return note; }, false},
        {"the shown text and timed lines", [](auto note) {
             // These fields do not count for the cache. The first two are also what applying a
             // projection writes, so if they counted, each application that changed them would
             // make its own entry useless.
             note->setText(u"shown"_s);
             note->setTimestampedText(std::nullopt);
             note->setSpeakerTurns(QList<SpeakerTurn>{});
             return note;
         }, false},
        {"the raw text", [](auto note) {
             note->setRawText(kProjectedRaw + u" More."_s);
             return note;
         }, true},
        {"the edit", [](auto note) {
             note->setEditedText(u"Good evening. We start with the figures."_s);
             return note;
         }, true},
        {"only the raw timed text", [](auto note) {
             // The raw text stays the same here, but one line of 4 s replaces the two lines, so
             // comparing the raw text alone would wrongly keep the old entry.
             note->setRawTimestampedText(u"[00:00:00.000 --> 00:00:04.000] Good morning."_s);
             return note;
         }, true},
        {"only the meeting flag", [](auto note) {
             // A second object with the same id and the same texts, differing only in its source.
             // The lookup by id finds the old entry, which must still be refused.
             return projectedNote(MessageSourceType::meeting, note->id());
         }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<Message> note = projectedNote();
        const DisplayProjection first = state->library().displayProjection(*note);
        EXPECT_EQ(first.displayText, kProjectedRaw);
        // Equal answers do not yet show that the cache was used, since computing twice gives the
        // same result. The marker set next decides that.
        EXPECT_EQ(state->library().displayProjection(*note), first);
        markCached(*note);

        const std::shared_ptr<Message> changed = c.change(note);
        const DisplayProjection second = state->library().displayProjection(*changed);

        EXPECT_EQ(second.displayText == u"from the cache"_s, !c.recomputes);
        if (c.recomputes) {
            // The entry is read under the original id, so the recomputed projection must have
            // taken the place of the marked one.
            EXPECT_EQ(state->library().projectionCache.store.value(note->id()).value, second) << "the new entry replaced the old";
        }
    }
}

// Applying the projection has four outcomes for the timed lines, depending on whether there is an
// edit and whether there are raw lines. Without an edit the raw lines are copied, or the present
// lines stay if there are none; with an edit the lines are written anew, or removed if there is
// nothing to write them from.
TEST_F(VirevidStateProjectionTest, writesTheShownTextAndTimedLinesTheProjectionGives) {
    // The single line to 9 s matches neither raw line, so a leftover cannot pass for a result.
    const QString stale = u"[00:00:00.000 --> 00:00:09.000] stale\n"_s;
    struct Case {
        const char* name;
        std::optional<QString> edit;
        std::optional<QString> rawLines;
        std::optional<QString> timedLines;
        QString expectedText;
        std::optional<QString> expectedLines;
    };
    const Case cases[] = {
        {"unedited: the engine's own lines", std::nullopt, kProjectedRawLines, stale, kProjectedRaw, kProjectedRawLines},
        {"unedited without raw lines: the lines stay", std::nullopt, u""_s, stale, kProjectedRaw, stale},
        {"edited: lines written for the edit", u"Good evening. We start with the figures."_s, kProjectedRawLines, stale,
         u"Good evening. We start with the figures."_s,
         u"[00:00:00.000 --> 00:00:01.500] Good evening.\n[00:00:01.500 --> 00:00:04.000] We start with the figures.\n"_s},
        {"edited without raw lines: the lines go", u"Good evening."_s, std::nullopt, stale, u"Good evening."_s,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<Message> note = projectedNote();
        // This text is neither the raw text nor an edit, so the expected text can only come from
        // the call below.
        note->setText(u"Transcribing..."_s);
        note->setEditedText(c.edit);
        note->setRawTimestampedText(c.rawLines);
        note->setTimestampedText(c.timedLines);

        state->library().applyDisplayProjection(*note);

        EXPECT_EQ(note->text(), c.expectedText);
        EXPECT_EQ(note->timestampedText(), c.expectedLines);
        // The raw text and the edit are what the projection is computed from; applying it must
        // leave both as they were.
        EXPECT_EQ(note->rawText(), kProjectedRaw);
        EXPECT_EQ(note->editedText(), c.edit);
    }
}

// Lines written anew would leave per-line speaker corrections pointing at
// lines that no longer exist; those go first, and only when lines change.
TEST_F(VirevidStateProjectionTest, dropsShadowedSpeakerCorrectionsBeforeItRewritesTheTimedLines) {
    const std::shared_ptr<Message> note = projectedNote();
    // The edit shares no character with the raw text, so neither raw line has anything left to
    // carry.
    note->setEditedText(u"Qqq"_s);
    note->setSpeakerLabelOverrides(QList<SpeakerLabelOverride>{{u"aligned2:0-1500:0:0-1500"_s, u"S2"_s}});
    speakers.shadowedKeys = {u"aligned2:0-1500:0:0-1500"_s};

    state->library().applyDisplayProjection(*note);

    // The projection still has its two segments although no timed line is stored for them.
    EXPECT_EQ(state->library().displayProjection(*note).segments.size(), 2);
    EXPECT_EQ(note->text(), u"Qqq"_s);
    EXPECT_EQ(note->timestampedText(), std::nullopt) << "no line of the raw text survived the edit";
    EXPECT_EQ(note->speakerLabelOverrides(), std::nullopt);
    EXPECT_EQ(speakers.dropAskedFor, QStringList{kProjectedRawLines});
    // This is the note's timed text at the moment of the drop. It still holds the old lines, which
    // proves that the corrections went before the rewrite.
    EXPECT_EQ(speakers.timedLinesAtDrop, QList<std::optional<QString>>{kProjectedRawLines});

    // Three applications that change no line must not ask for a drop: a repeat on the same note,
    // an unedited note whose lines already equal the raw ones, and an edited note that has no
    // timed lines.
    speakers.dropAskedFor.clear();
    state->library().applyDisplayProjection(*note);
    const std::shared_ptr<Message> unchanged = projectedNote();
    state->library().applyDisplayProjection(*unchanged);
    const std::shared_ptr<Message> withoutLines = projectedNote();
    withoutLines->setEditedText(u"Qqq"_s);
    withoutLines->setTimestampedText(std::nullopt);
    state->library().applyDisplayProjection(*withoutLines);
    EXPECT_TRUE(speakers.dropAskedFor.isEmpty());
}

TEST_F(VirevidStateProjectionTest, aNoteIsActiveOnlyWhileItIsListedOutsideTheRecycleBin) {
    const std::shared_ptr<Message> live = projectedNote();
    const std::shared_ptr<Message> binned = projectedNote();
    binned->setIsDeleted(true);
    const std::shared_ptr<Message> twinLive = projectedNote();
    // The binned twin has the same id and is listed before the live one, so a search that stopped
    // at the first match would wrongly call the note inactive.
    const std::shared_ptr<Message> twinBinned = projectedNote(MessageSourceType::recorded, twinLive->id());
    twinBinned->setIsDeleted(true);
    state->setMessages({live, binned, twinBinned, twinLive});

    EXPECT_TRUE(state->hasActiveMessage(live->id()));
    EXPECT_FALSE(state->hasActiveMessage(binned->id()));
    EXPECT_TRUE(state->hasActiveMessage(twinLive->id()));
    EXPECT_FALSE(state->hasActiveMessage(QUuid::createUuid()));
}

// A provider needs at least one turn, no speaker segments (a missing and an empty list count
// alike) and no correction with a key of the earlier form. A key beginning with aligned2: is
// accepted, one beginning with aligned: is not.
TEST_F(VirevidStateProjectionTest, offersSpeakerPiecesOnlyForNotesAlignedByTheirTurns) {
    const QList<SpeakerTurn> turns{{QUuid::createUuid(), u"S1"_s, 0, 1}, {QUuid::createUuid(), u"S2"_s, 1, 4}};
    const SpeakerAttributedSegment segment{QUuid::createUuid(), u"S1"_s, SpeakerAttributedSegment::Origin::system,
                                           u"Good morning."_s, 0, 1.5};
    struct Case {
        const char* name;
        std::optional<QList<SpeakerTurn>> turns;
        std::optional<QList<SpeakerAttributedSegment>> segments;
        std::optional<QList<SpeakerLabelOverride>> overrides;
        bool offered;
    };
    const Case cases[] = {
        {"turns", turns, std::nullopt, QList<SpeakerLabelOverride>{{u"aligned2:0-1500:0:0-1500"_s, u"S2"_s}}, true},
        {"turns and an empty segment list", turns, QList<SpeakerAttributedSegment>{}, std::nullopt, true},
        {"no turns", std::nullopt, std::nullopt, std::nullopt, false},
        {"an empty turn list", QList<SpeakerTurn>{}, std::nullopt, std::nullopt, false},
        {"speaker segments", turns, QList<SpeakerAttributedSegment>{segment}, std::nullopt, false},
        {"a correction of the earlier edition", turns, std::nullopt,
         QList<SpeakerLabelOverride>{{u"aligned:0:0:1500"_s, u"S2"_s}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::shared_ptr<Message> note = projectedNote();
        note->setSpeakerTurns(c.turns);
        note->setSpeakerSegments(c.segments);
        note->setSpeakerLabelOverrides(c.overrides);
        EXPECT_EQ(state->library().speakerPieceProvider(*note, kProjectedRawLines, false).has_value(), c.offered);
    }
}

// The provider answers from what it captured, not from the note as it is
// when asked, and passes the raw lines only for a note that had an edit.
TEST_F(VirevidStateProjectionTest, theSpeakerPieceProviderAsksTheAlignmentWithWhatItCaptured) {
    const std::shared_ptr<Message> note = projectedNote();
    note->setSpeakerTurns(QList<SpeakerTurn>{{QUuid::createUuid(), u"S1"_s, 0, 1}, {QUuid::createUuid(), u"S2"_s, 1, 4}});
    // The alignment is set to give two pieces for the first line and one for the second. The
    // provider must keep this grouping but pass on just the text, start and end of each piece.
    speakers.piecesByLine = QList<QList<DiarizationManagerAlignedSegment>>{
        {{0, u"S1"_s, u"S1"_s, u"k0"_s, u"Good"_s, 0, 1}, {1, u"S2"_s, u"S2"_s, u"k1"_s, u"morning."_s, 1, 1.5}},
        {{2, u"S2"_s, u"S2"_s, u"k2"_s, u"We start with the figures."_s, 1.5, 4}}};
    const QString stored = u"stored lines"_s;
    const std::optional<SpeakerPieceProvider> withEdit = state->library().speakerPieceProvider(*note, stored, true);
    const std::optional<SpeakerPieceProvider> withoutEdit = state->library().speakerPieceProvider(*note, stored, false);
    ASSERT_TRUE(withEdit && withoutEdit);
    // Both providers exist by now, so neither the new raw lines nor the missing turns may show in
    // what they ask below.
    note->setRawTimestampedText(u"changed later"_s);
    note->setSpeakerTurns(std::nullopt);

    const auto pieces = (*withEdit)({{0, 1.5}});
    (*withoutEdit)({{0, 1.5}});

    const QList<QList<SpeakerPiece>> expected{{{u"Good"_s, 0, 1}, {u"morning."_s, 1, 1.5}},
                                              {{u"We start with the figures."_s, 1.5, 4}}};
    EXPECT_EQ(pieces, expected);
    EXPECT_EQ(speakers.groupingAskedFor, (QStringList{stored, stored}));
    // The flag given when the provider was made decides the reference: with an edit it is the raw
    // lines as they were then, without one it is nothing. The stored lines are passed in both
    // cases.
    EXPECT_EQ(speakers.groupingReferences, (QList<std::optional<QString>>{kProjectedRawLines, std::nullopt}));
}
