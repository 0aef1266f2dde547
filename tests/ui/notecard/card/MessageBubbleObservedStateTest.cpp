/*
 * Checks the snapshot that bubbleObservedState() takes of the shared state for one note's card.
 * Each test changes the state through its setters, takes a snapshot for a note and reads its
 * fields. Most fields concern one note and must stay unset in another note's snapshot, while
 * recording and the playing note reach both. Snapshots are compared by value, so a field left out
 * of the comparison would let a change go unnoticed.
 */
#include "state/MessageBubbleObservedState.h"

#include "NoteCardFixture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Inherits the fixture so that test bodies can use state, notes and addNote() directly. The table
// test below is a plain TEST instead, as it needs a fresh fixture for each case.
class MessageBubbleObservedStateTest : public testing::Test, protected NoteCardFixture {};

} // namespace

TEST(MessageBubbleObservedState, mirrorsTheStateAboutItsNoteAndOnlyItsNote) {
    using Note = std::shared_ptr<Message>;
    // One setter paired with the one field it should switch on; otherToo tells whether a second
    // note's snapshot shows it as well.
    struct Case {
        const char* name;
        std::function<void(VirevidState&, const Note&)> change;
        std::function<bool(const MessageBubbleObservedState&)> field;
        bool otherToo;
    };
    const Case cases[] = {
        {"owner", [](VirevidState& s, const Note& n) { s.setCurrentTranscribingMessage(n); },
         [](const auto& o) { return o.isTranscriptionOwner; }, false},
        {"final text ready", [](VirevidState& s, const Note& n) { s.setFinalTextReadyMessageID(n->id()); },
         [](const auto& o) { return o.isFinalTextReady; }, false},
        {"streaming target", [](VirevidState& s, const Note& n) { s.setStreamingMessageId(n->id()); },
         [](const auto& o) { return o.isStreamingTarget; }, false},
        {"last copied", [](VirevidState& s, const Note& n) { s.setLastCopiedMessageId(n->id()); },
         [](const auto& o) { return o.isLastCopied; }, false},
        {"video import", [](VirevidState& s, const Note& n) { s.setActiveVideoImportIDs({n->id()}); },
         [](const auto& o) { return o.isActiveVideoImportTask; }, false},
        {"translation target", [](VirevidState& s, const Note& n) { s.setPendingTranslationMessageId(n->id()); },
         [](const auto& o) { return o.isTranslationTarget; }, false},
        {"recording, shared by every card", [](VirevidState& s, const Note&) { s.setRecording(true); },
         [](const auto& o) { return o.isRecording; }, true},
        {"playing note, shared by every card", [](VirevidState& s, const Note& n) { s.setCurrentlyPlayingMessageID(n->id()); },
         [](const auto& o) { return o.currentlyPlayingMessageID.has_value(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteCardFixture f;
        const Note note = f.addNote(u"mine"_s);
        const Note other = f.addNote(u"other"_s);
        // Unset beforehand, so the value read after the change can only come from that change.
        EXPECT_FALSE(c.field(f.state->bubbleObservedState(*note, false, {})));
        c.change(*f.state, note);
        EXPECT_TRUE(c.field(f.state->bubbleObservedState(*note, false, {})));
        // For "owner" the second note must read false. For the playing note it reads true, since
        // the snapshot carries the playing note's id and not a yes or no about its own note.
        EXPECT_EQ(c.field(f.state->bubbleObservedState(*other, false, {})), c.otherToo);
    }
}

TEST_F(MessageBubbleObservedStateTest, theStreamedTextAndTheCancelBelongOnlyToTheirNote) {
    const auto note = addNote(u"words"_s);
    // The cancel flag and the text are stored once for the whole state; the transcribing message
    // and the streaming id tie them to this note.
    state->setCurrentTranscribingMessage(note);
    state->setCanCancelTranscription(true);
    state->setStreamingMessageId(note->id());
    state->setStreamingAccumulatedText(u"live words"_s);
    const MessageBubbleObservedState before = state->bubbleObservedState(*note, false, {});
    EXPECT_TRUE(before.ownerCanCancelTranscription);
    EXPECT_EQ(before.streamingText, u"live words"_s);

    state->setStreamingAccumulatedText(u"live words and more"_s);
    EXPECT_NE(state->bubbleObservedState(*note, false, {}), before) << "a streamed word renders the card again";

    const auto other = addNote(u"other"_s);
    const MessageBubbleObservedState others = state->bubbleObservedState(*other, false, {});
    EXPECT_FALSE(others.ownerCanCancelTranscription);
    // Absent, not an empty string: the two are different values when snapshots are compared.
    EXPECT_EQ(others.streamingText, std::nullopt);
}

TEST_F(MessageBubbleObservedStateTest, equalityComparesEveryFieldAndOptionalsByPresence) {
    MessageBubbleObservedState a;
    MessageBubbleObservedState b;
    EXPECT_EQ(a, b);
    // Set against unset must differ, the same value on both sides must match, and two different
    // set values must differ again.
    b.translationFailure = TranslationFailureKind::timedOut;
    EXPECT_NE(a, b);
    a.translationFailure = TranslationFailureKind::timedOut;
    EXPECT_EQ(a, b);
    a.translationFailure = TranslationFailureKind::framework;
    EXPECT_NE(a, b);
    // Copying first makes the two equal again, so the next inequality rests on a single field.
    b = a;
    b.translationTargetLanguage = u"fr"_s;
    EXPECT_NE(a, b);
    b = a;
    b.hasSelectedLLMModel = true;
    EXPECT_NE(a, b);
}

TEST_F(MessageBubbleObservedStateTest, theSystemSpeechRestartIsOfferedOnlyWhileNothingIsBusy) {
    const auto note = addNote(u"words"_s);
    state->setAppleSpeechRestartSuggestedMessageIDs({note->id()});
    EXPECT_TRUE(state->bubbleObservedState(*note, false, {}).offersAppleSpeechRestart);
    // The suggestion stays stored for the note; the offer alone is withdrawn while a transcription
    // runs.
    state->setTranscribing(true);
    EXPECT_FALSE(state->bubbleObservedState(*note, false, {}).offersAppleSpeechRestart);
}

TEST_F(MessageBubbleObservedStateTest, withoutMeetingsNoMeetingFlagIsEverSet) {
    // Added through notes to give it the meeting source type, so the flags stay false even for a
    // note that is a meeting.
    const auto note = notes.addNote(MessageSourceType::meeting, u"a meeting"_s);
    // The last two arguments come back unchanged as translationEnabled and
    // translationTargetLanguage.
    const MessageBubbleObservedState observed = state->bubbleObservedState(*note, true, u"de"_s);
    EXPECT_FALSE(observed.meetingBlocksModelSwitching);
    EXPECT_FALSE(observed.isMeetingReTranscribing);
    EXPECT_FALSE(observed.hasSelectedLLMModel);
    EXPECT_TRUE(observed.translationEnabled);
    EXPECT_EQ(observed.translationTargetLanguage, u"de"_s);
}
