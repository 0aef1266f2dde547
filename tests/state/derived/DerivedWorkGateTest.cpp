/*
 * Checks the gate that decides whether follow-up work such as titling, polishing or translating
 * may run on a note. derivedWorkGate judges plain values and returns a flag with an optional log
 * line; hasCommittedTranscript takes the note itself, plus the abandoned flag, and gives the same
 * kind of decision. The first two tests cover the verdicts and their wording, the last one what is
 * read from a note.
 */
#include "state/derived/DerivedWorkGate.h"

#include "library/record/Message.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

const QUuid kGateNoteID(u"6f1c2b1e-8a3d-4c55-9e0f-1a2b3c4d5e6f"_s);
// The id above in capitals and without braces, the form the log lines use. QUuid::toString gives
// lower case in braces by default, so the expected text is spelled out instead of being derived.
const QString kGateNoteText = u"6F1C2B1E-8A3D-4C55-9E0F-1A2B3C4D5E6F"_s;

// Text and raw text are set alike, so a result cannot depend on which of the two is read.
std::unique_ptr<Message> makeGateNote(const QString& text) {
    auto note = std::make_unique<Message>(kGateNoteID, u"2026-01-05 10:00"_s, 1'767'607'200.0,
                                          MessageSourceType::recorded, std::nullopt);
    note->setText(text);
    note->setRawText(text);
    return note;
}

} // namespace

// An ended transcription names how it ended; a missing transcript (a
// placeholder, an abandoned retry) has its own line; only a committed
// transcript lets the work through, silently.
TEST(DerivedWorkGate, refusesEveryNoteWithoutACommittedTranscriptAndSaysWhy) {
    using Status = MessageTranscriptionStatus;
    const QString prefix = u"[DerivedWork] auto_title skipped: message "_s + kGateNoteText;
    struct Case {
        const char* name;
        Status status;
        bool placeholder;
        bool abandoned;
        // Doubles as the expected flag: a row without a line is one where the work may go on.
        std::optional<QString> line;
    };
    const Case cases[] = {
        {"committed", Status::normal, false, false, std::nullopt},
        {"no speech", Status::noSpeech, false, false, prefix + u" ended no_speech"_s},
        {"failed", Status::failed, false, false, prefix + u" ended failed"_s},
        // The ending is told before the placeholder it also shows.
        {"failed with placeholder", Status::failed, true, true, prefix + u" ended failed"_s},
        {"placeholder", Status::normal, true, false,
         prefix + u" has no committed transcript (cancelled retry / placeholder)"_s},
        {"abandoned retry", Status::normal, false, true,
         prefix + u" has no committed transcript (cancelled retry / placeholder)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DerivedWorkGateDecision decision =
            derivedWorkGate({kGateNoteID, c.status, c.placeholder, c.abandoned}, kDerivedWorkAutoTitle);
        EXPECT_EQ(decision.hasCommittedTranscript, !c.line.has_value());
        EXPECT_EQ(decision.logLine, c.line);
    }
}

TEST(DerivedWorkGate, linesNameTheKindOfWork) {
    // The status stays at noSpeech, so the three lines differ in the name of the work and nowhere
    // else.
    for (const QStringView kind : {kDerivedWorkAutoTitle, kDerivedWorkPolish, kDerivedWorkTranslation}) {
        const DerivedWorkGateDecision decision =
            derivedWorkGate({kGateNoteID, MessageTranscriptionStatus::noSpeech, false, false}, kind);
        EXPECT_EQ(decision.logLine, u"[DerivedWork] "_s + kind.toString() + u" skipped: message "_s + kGateNoteText
                                        + u" ended no_speech"_s);
    }
}

// The note's resolved status and placeholder are what the gate reads, not
// only the stored status field.
TEST(DerivedWorkGate, readsTheNotesResolvedStatusAndPlaceholder) {
    const std::unique_ptr<Message> committed = makeGateNote(u"We met at noon."_s);
    EXPECT_EQ(hasCommittedTranscript(*committed, kDerivedWorkPolish, false).logLine, std::nullopt);
    EXPECT_TRUE(hasCommittedTranscript(*committed, kDerivedWorkPolish, false).hasCommittedTranscript);

    // The same note as before with the abandoned flag raised: good text alone does not open the
    // gate.
    const DerivedWorkGateDecision abandoned = hasCommittedTranscript(*committed, kDerivedWorkPolish, true);
    EXPECT_FALSE(abandoned.hasCommittedTranscript);
    EXPECT_EQ(abandoned.logLine, u"[DerivedWork] llm_polish skipped: message "_s + kGateNoteText
                                     + u" has no committed transcript (cancelled retry / placeholder)"_s);

    // No status is set and the abandoned flag is false, so the refusal has to come from the text,
    // which is recognised as a placeholder.
    const std::unique_ptr<Message> transcribing = makeGateNote(u"Transcribing..."_s);
    const DerivedWorkGateDecision placeholder = hasCommittedTranscript(*transcribing, kDerivedWorkPolish, false);
    EXPECT_FALSE(placeholder.hasCommittedTranscript);
    // Stops the test before an empty optional would be dereferenced.
    ASSERT_TRUE(placeholder.logLine.has_value());
    EXPECT_TRUE(placeholder.logLine->endsWith(u"(cancelled retry / placeholder)"_s));

    const std::unique_ptr<Message> silent = makeGateNote(u"We met at noon."_s);
    // The text is the one accepted above; the status outweighs it and also chooses the wording of
    // the line.
    silent->setTranscriptionStatus(MessageTranscriptionStatus::noSpeech);
    EXPECT_EQ(hasCommittedTranscript(*silent, kDerivedWorkAutoTitle, false).logLine,
              u"[DerivedWork] auto_title skipped: message "_s + kGateNoteText + u" ended no_speech"_s);
}
