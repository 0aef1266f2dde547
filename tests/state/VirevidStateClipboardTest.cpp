// The dictation and auto-copy rules on the real clipboard of a private X
// server, with another application copying in between.
#include "state/VirevidState.h"
#include "state/dispatch/DispatchState.h"

#include "StateHarness.h"
#include "XvfbClipboard.h"
#include "library/record/Message.h"
#include "platform/clipboard/QtPasteboard.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Puts a real pasteboard under a harness-made state, so each test can copy, start a dictation and
// then watch what the dispatch code does to the clipboard. The tests first call copyOurselves and
// then beginDictation, because the latter records the pasteboard's change count as the dictation's
// baseline. Members are destroyed in reverse order, so the state goes before the harness, and both
// go before the pasteboard the harness points at.
struct ClipboardState {
    QtPasteboard pasteboard;
    StateHarness harness;
    std::unique_ptr<VirevidState> state;

    ClipboardState() {
        // Has to be set before makeState, so that the state is built with the real pasteboard in
        // place.
        harness.pasteboardOverride = &pasteboard;
        state = harness.makeState();
        state->setAutoCopyToClipboard(true);
    }

    // The clipboard holds `text` from this process, and whatever the server
    // reports about that write has been counted.
    void copyOurselves(const QString& text) {
        pasteboard.setString(text);
        spinUntil([&] { return pasteboard.string() == text; });
        // Matching text is not enough: a change counted late, after beginDictation took its
        // baseline, would look like a copy made during the dictation.
        settle();
    }
    // The condition never holds, so this pumps for the full 300 ms; that also gives an unwanted
    // clipboard write time to show up before a test checks for its absence.
    static void settle() { spinUntil([] { return false; }, std::chrono::milliseconds(300)); }

    // A dictation note being transcribed whose session began now.
    std::shared_ptr<Message> beginDictation(const QString& partialText) {
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"t"_s, 1.0, MessageSourceType::fnQuick,
                                              std::nullopt);
        note->setText(partialText);
        state->setMessages({note});
        state->refreshMessageIndexCaches();
        state->setCurrentTranscribingMessage(note);
        const QUuid session = QUuid::createUuid();
        state->voiceTyping().voiceTypingSessionByMessageID.insert(note->id(), session);
        // The baseline is found through two steps, note id to session and session to count. If it
        // is 7 here, a count still at 7 on failure lets the partial text be copied, while 8 means
        // somebody copied since.
        state->voiceTyping().voiceTypingPasteboardChangeCountAtStart.insert(session, pasteboard.changeCount());
        state->voiceTyping().fnSessionID = session;
        return note;
    }
};

} // namespace

TEST(VirevidStateClipboard, aDictationsPartialTextIsCopiedWhenNobodyCopiedSinceItBegan) {
    REQUIRE_XVFB_CLIPBOARD();
    ClipboardState s;
    s.copyOurselves(u"before the dictation"_s);
    s.beginDictation(u"hello world"_s);

    EXPECT_TRUE(s.state->dispatch().resolveTranscriptionFailure(u"Error: engine stopped"_s, u"detail"_s));
    EXPECT_TRUE(spinUntil([&] { return s.pasteboard.string() == u"hello world"; }));
    EXPECT_EQ(s.harness.floatingRecorder.shownStates, QList<FloatingRecorderState::Kind>{
                                                          FloatingRecorderState::Kind::pasteFailed});
}

TEST(VirevidStateClipboard, anotherApplicationsCopyDuringTheDictationIsLeftAlone) {
    REQUIRE_XVFB_CLIPBOARD();
    ClipboardState s;
    s.copyOurselves(u"before the dictation"_s);
    const auto note = s.beginDictation(u"hello world"_s);
    const qint64 atStart = s.pasteboard.changeCount();

    OtherClipboardClient other(u"the user's own copy"_s);
    ASSERT_TRUE(other.hasCopied());
    // This process must have noticed the foreign copy first; otherwise the count would still equal
    // the baseline and the failure would be resolved as if nobody had copied.
    ASSERT_TRUE(spinUntil([&] { return s.pasteboard.changeCount() != atStart; }));

    EXPECT_TRUE(s.state->dispatch().resolveTranscriptionFailure(u"Error: engine stopped"_s, u"detail"_s));
    ClipboardState::settle();
    EXPECT_EQ(s.pasteboard.string(), u"the user's own copy"_s);
    // The partial text is not lost when the clipboard is left alone: it stays in the note.
    EXPECT_EQ(note->text(), u"hello world"_s);
    EXPECT_EQ(s.harness.floatingRecorder.shownStates, QList<FloatingRecorderState::Kind>{
                                                          FloatingRecorderState::Kind::failedAudioSaved});
}

TEST(VirevidStateClipboard, autoCopyNeverCopiesADictation) {
    REQUIRE_XVFB_CLIPBOARD();
    ClipboardState s;
    s.copyOurselves(u"kept"_s);
    const auto dictation = s.beginDictation(u"dictated words"_s);
    const qint64 before = s.pasteboard.changeCount();

    EXPECT_EQ(s.state->dispatch().autoCopyTranscript(u"dictated words"_s, dictation.get()),
              DispatchState::AutoCopyOutcome::voiceTypingNote);
    ClipboardState::settle();
    // The unchanged count also rules out a write that was later replaced by the old text.
    EXPECT_EQ(s.pasteboard.changeCount(), before);
    EXPECT_EQ(s.pasteboard.string(), u"kept"_s);

    // The same text of an ordinary note is copied.
    auto recorded = std::make_shared<Message>(QUuid::createUuid(), u"t"_s, 1.0, MessageSourceType::recorded,
                                              std::nullopt);
    recorded->setText(u"recorded words"_s);
    // The dictation stays listed with its session still set, so the outcome follows the note
    // passed in, not whether a dictation is under way.
    s.state->setMessages({dictation, recorded});
    s.state->refreshMessageIndexCaches();
    EXPECT_EQ(s.state->dispatch().autoCopyTranscript(u"recorded words"_s, recorded.get()), DispatchState::AutoCopyOutcome::copied);
    EXPECT_TRUE(spinUntil([&] { return s.pasteboard.string() == u"recorded words"; }));
}
