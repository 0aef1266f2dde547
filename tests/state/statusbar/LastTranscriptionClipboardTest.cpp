// The newest real transcription: which note it is, its one-line preview and
// its copy to the clipboard.
#include "state/statusbar/LastTranscriptionClipboard.h"

#include "state/StateHarness.h"
#include "library/record/Message.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The defaults describe a finished note that is out of the bin, so a test case spells out just
// what differs. The specs are filled by position, so a new field belongs at the end, or the flags
// in the existing rows shift.
struct ClipboardNoteSpec {
    double createdAt;
    QString text;
    bool isDeleted = false;
    MessageTranscriptionStatus status = MessageTranscriptionStatus::normal;
    // Not a property of the note: makeClipboardNote ignores it, and putClipboardNotes turns it
    // into the state's current transcribing message.
    bool isBeingTranscribed = false;
};

// Every note gets a fresh id but the same date string, so two notes of one case differ in age
// through createdAt alone.
std::shared_ptr<Message> makeClipboardNote(const ClipboardNoteSpec& spec) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-17 10:00"_s, spec.createdAt,
                                          MessageSourceType::recorded, std::nullopt);
    note->setText(spec.text);
    note->setIsDeleted(spec.isDeleted);
    note->setTranscriptionStatus(spec.status);
    return note;
}

// The state with these notes, in this list order.
void putClipboardNotes(VirevidState& state, const QList<ClipboardNoteSpec>& specs) {
    QList<std::shared_ptr<Message>> notes;
    for (const ClipboardNoteSpec& spec : specs) {
        notes.append(makeClipboardNote(spec));
        // The state gets the very pointer that goes into the list, not a second note with equal
        // fields. If several specs set the flag, the last one wins.
        if (spec.isBeingTranscribed)
            state.setCurrentTranscribingMessage(notes.back());
    }
    state.setMessages(notes);
}

using CopyTrigger = LastTranscriptionClipboard::CopyTrigger;
using CopyResult = LastTranscriptionClipboard::CopyResult;

CopyResult copyBy(VirevidState& state, CopyTrigger trigger) {
    return LastTranscriptionClipboard::copyLastTranscription(state, trigger);
}

// The character is a view because one visible character can take several UTF-16 units. The count
// is in repeats, not units: 21 hearts with their variation selector make a string of 42 units. A
// count of zero gives an empty string.
QString repeatedText(QStringView character, int count) {
    QString text;
    for (int i = 0; i < count; ++i)
        text += character;
    return text;
}

} // namespace

TEST(LastTranscriptionClipboard, takesTheNewestNoteThatHoldsASettledTranscript) {
    struct Case {
        const char* name;
        QList<ClipboardNoteSpec> notes;
        std::optional<QString> expected;
    };
    // Most rows put a settled note at time 1 under a newer one at time 2 that must be passed over,
    // so the answer "older" shows that the search goes on instead of giving up. The placeholder,
    // cancelled, failed dictation, import and download rows keep the normal status, so their
    // wording alone has to rule them out. "partial words" is the reverse: ordinary wording, ruled
    // out by its failed status.
    const Case cases[] = {
        {"empty library", {}, std::nullopt},
        {"newest by creation, wherever it stands", {{9, u"newest"_s}, {1, u"old"_s}}, u"newest"_s},
        {"same creation time: the later in the list", {{5, u"first"_s}, {5, u"second"_s}}, u"second"_s},
        {"newest in the Recycle Bin", {{1, u"older"_s}, {2, u"newer"_s, true}}, u"older"_s},
        {"newest being transcribed, its text looking final", {{1, u"older"_s}, {2, u"looks final"_s, false,
                                                                               MessageTranscriptionStatus::normal, true}},
         u"older"_s},
        {"newest shows a placeholder", {{1, u"older"_s}, {2, u"Transcribing..."_s}}, u"older"_s},
        {"newest failed", {{1, u"older"_s}, {2, u"partial words"_s, false, MessageTranscriptionStatus::failed}},
         u"older"_s},
        {"newest cancelled", {{1, u"older"_s}, {2, u"Transcription cancelled. Your audio was kept."_s}}, u"older"_s},
        {"newest a cancelled text with blanks around it",
         {{1, u"older"_s}, {2, u" Transcription cancelled. Your audio was kept.\n"_s}}, u"older"_s},
        {"newest a failed dictation", {{1, u"older"_s}, {2, u"Transcription failed; audio saved"_s}}, u"older"_s},
        {"newest an unfinished video import", {{1, u"older"_s}, {2, u"Video import did not finish"_s}}, u"older"_s},
        {"newest a cloud download", {{1, u"older"_s}, {2, u"Downloading from iCloud..."_s}}, u"older"_s},
        {"newest only blanks and line breaks", {{1, u"older"_s}, {2, u"  \n\t \r\n"_s}}, u"older"_s},
        {"inner line breaks stay, the ends are trimmed", {{1, u"  line one\n\nline two \n"_s}},
         u"line one\n\nline two"_s},
        {"nothing qualifies", {{1, u" "_s}, {2, u"gone"_s, true}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness and state for each row, so a transcribing message set by one row can't
        // hide a note in the next.
        StateHarness harness;
        auto state = harness.makeState();
        putClipboardNotes(*state, c.notes);
        const QList<std::shared_ptr<Message>> before = state->messages();

        EXPECT_EQ(LastTranscriptionClipboard::latestTranscriptionText(*state), c.expected);
        // Compares shared pointers, so this proves that the same notes stand in the same order. It
        // would not notice a changed field inside a note.
        EXPECT_EQ(state->messages(), before);
    }
}

TEST(LastTranscriptionClipboard, candidateCarriesTheNotesFields) {
    // A note that is both in the bin and showing a placeholder still yields a candidate.
    // candidateOf records these facts as flags and leaves the choice to the search.
    const auto note = makeClipboardNote({7.5, u"Transcribing..."_s, true});
    const LastTranscriptionClipboard::Candidate candidate = LastTranscriptionClipboard::candidateOf(*note);
    EXPECT_EQ(candidate, (LastTranscriptionClipboard::Candidate {note->id(), u"Transcribing..."_s, 7.5, true, true}));
    EXPECT_FALSE(LastTranscriptionClipboard::candidateOf(*makeClipboardNote({7.5, u"done"_s})).isStatusText);
}

TEST(LastTranscriptionClipboard, displayWidthCountsWideAndEmojiCharactersAsTwo) {
    struct Case {
        QString character;
        int expected;
    };
    // Each entry is one visible character, whatever its length in code units. The thumb with a
    // skin tone is two code points and four units, yet takes 2 columns; adding up its code points
    // as wide ones would give 4.
    const Case cases[] = {
        {u"a"_s, 1},
        {u"e\u0301"_s, 1},
        {u"…"_s, 1},
        {u"漢"_s, 2},
        {u"한"_s, 2},
        {u"\u3000"_s, 2},
        {u"Ａ"_s, 2},
        // Half-width katakana lies past the full-width forms.
        {u"ｱ"_s, 1},
        {u"𠀀"_s, 2},
        {u"😀"_s, 2},
        {u"👍🏽"_s, 2},
        // A heart is text by default, an emoji with the variation selector.
        {u"❤"_s, 1},
        {u"❤\uFE0F"_s, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.character.toStdString());
        EXPECT_EQ(LastTranscriptionClipboard::displayWidth(c.character), c.expected);
    }
}

TEST(LastTranscriptionClipboard, menuPreviewIsOneLineWithinTheBudget) {
    const QString latin50 = repeatedText(u"abcdefghij", 5);
    struct Case {
        const char* name;
        QString text;
        int budget;
        QString expected;
    };
    // The budget is in columns and the ellipsis takes one of them. 25 ideographs need 50 columns,
    // so 19 stay (38) plus the ellipsis (39); a twentieth would make 41, so one column is left
    // unused. 20 ideographs fill exactly 40 and are not cut. In the blank row the text collapses
    // to 38 letters, a blank and "bbbb"; the cut at 39 would end on the blank, which is dropped
    // too. With budget 0 the ellipsis still appears.
    const Case cases[] = {
        {"blanks and line breaks collapse", u"Hello\n\n  world"_s, 40, u"Hello world"_s},
        {"ends dropped", u" \n leading and trailing \t"_s, 40, u"leading and trailing"_s},
        {"50 Latin letters", latin50, 40, latin50.left(39) + u"…"_s},
        {"exactly the budget", latin50.left(40), 40, latin50.left(40)},
        {"25 CJK ideographs", repeatedText(u"漢", 25), 40, repeatedText(u"漢", 19) + u"…"_s},
        {"20 CJK ideographs fill the budget", repeatedText(u"漢", 20), 40, repeatedText(u"漢", 20)},
        {"21 emoji", repeatedText(u"😀", 21), 40, repeatedText(u"😀", 19) + u"…"_s},
        {"21 emoji hearts", repeatedText(u"❤\uFE0F", 21), 40, repeatedText(u"❤\uFE0F", 19) + u"…"_s},
        {"40 text hearts", repeatedText(u"❤", 40), 40, repeatedText(u"❤", 40)},
        {"characters, not code units", repeatedText(u"e\u0301", 41), 40, repeatedText(u"e\u0301", 39) + u"…"_s},
        {"no blank before the ellipsis", repeatedText(u"a", 38) + u"   bbbb"_s, 40, repeatedText(u"a", 38) + u"…"_s},
        {"budget 1", u"abc"_s, 1, u"…"_s},
        {"budget 0", u"abc"_s, 0, u"…"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LastTranscriptionClipboard::menuPreview(c.text, c.budget), c.expected);
    }
}

namespace {

// A clipboard whose writes are taken over by another client at once.
class TakenOverPasteboard final : public Pasteboard {
public:
    qint64 changeCount() const override { return inner.changeCount(); }
    void clearContents() override { inner.clearContents(); }
    void setString(const QString& text) override { inner.setString(text); }
    QString string() const override { return inner.string(); }
    QCoro::Task<PasteboardSnapshot> snapshot() override { return inner.snapshot(); }
    QCoro::Task<std::optional<QByteArray>> data(QString mimeType) override { return inner.data(mimeType); }
    // The other client's copy lands before this returns, so the caller has no moment in which its
    // own text is still there. The result of the inner write is passed on unchanged, so the return
    // value gives no hint of the takeover.
    bool writeItems(const PasteboardSnapshot& items) override {
        const bool written = inner.writeItems(items);
        inner.copyByAnotherClient(u"theirs"_s);
        return written;
    }

    FakePasteboard inner;
};

} // namespace

TEST(LastTranscriptionClipboard, copyPutsTheTrimmedTextOnTheClipboardInOneWrite) {
    StateHarness harness;
    harness.pasteboard.copyByAnotherClient(u"old"_s);
    auto state = harness.makeState();
    putClipboardNotes(*state, {{1, u"  Grüße 👍🏽\nok \n"_s}});
    // Started after the setup, because the log lines are compared as a whole list and should come
    // from the copy alone.
    LogCapture log;

    EXPECT_EQ(copyBy(*state, CopyTrigger::shortcut), CopyResult::copied);

    EXPECT_EQ(harness.pasteboard.string(), u"Grüße 👍🏽\nok"_s);
    // One item write and no clear: the old contents are replaced in a single step.
    EXPECT_EQ(harness.pasteboard.itemWrites.size(), 1);
    EXPECT_EQ(harness.pasteboard.clearCount, 0);
    // The count is of visible characters after trimming: 5 for the word, 1 blank, 1 thumb with its
    // skin tone, 1 line break and 2 for "ok" make 10. In UTF-16 units it would be 13. The text
    // itself stays out of the log.
    EXPECT_EQ(log.lines(), QStringList {u"[CopyLastTranscription] trigger=shortcut result=copied chars=10"_s});
}

TEST(LastTranscriptionClipboard, copyWithoutATranscriptionLeavesTheClipboardAlone) {
    StateHarness harness;
    harness.pasteboard.copyByAnotherClient(u"old"_s);
    auto state = harness.makeState();
    putClipboardNotes(*state, {{1, u"Transcribing..."_s}});
    // Read after "old" was put there, so that the setup's own change doesn't count.
    const qint64 changeCount = harness.pasteboard.changeCount();
    LogCapture log;

    EXPECT_EQ(copyBy(*state, CopyTrigger::menu), CopyResult::noTranscription);

    // The text alone would not reveal a write that put the same contents back; the change count
    // does.
    EXPECT_EQ(harness.pasteboard.changeCount(), changeCount);
    EXPECT_EQ(harness.pasteboard.string(), u"old"_s);
    EXPECT_EQ(log.lines(), QStringList {u"[CopyLastTranscription] trigger=menu result=no_transcription"_s});
}

// A clear before the write would lose the user's contents when the write
// then fails; the one write leaves them in place.
TEST(LastTranscriptionClipboard, failedWriteKeepsTheOldContents) {
    StateHarness harness;
    harness.pasteboard.copyByAnotherClient(u"old"_s);
    // Set after "old" is in place, so the failure is left for the copy under test.
    harness.pasteboard.failNextWrite = true;
    auto state = harness.makeState();
    putClipboardNotes(*state, {{1, u"new text"_s}});
    LogCapture log;

    EXPECT_EQ(copyBy(*state, CopyTrigger::shortcut), CopyResult::pasteboardWriteFailed);

    EXPECT_EQ(harness.pasteboard.string(), u"old"_s);
    EXPECT_EQ(harness.pasteboard.clearCount, 0);
    // The length is logged for a failed write too; "new text" has 8 characters.
    EXPECT_EQ(log.lines(),
              QStringList {u"[CopyLastTranscription] trigger=shortcut result=pasteboard_write_failed chars=8"_s});
}

TEST(LastTranscriptionClipboard, writeTakenOverAtOnceIsAFailure) {
    StateHarness harness;
    // Declared before the state and so destroyed after it, since the harness is handed a plain
    // address and does not keep the clipboard alive.
    TakenOverPasteboard pasteboard;
    harness.pasteboardOverride = &pasteboard;
    auto state = harness.makeState();
    putClipboardNotes(*state, {{1, u"mine"_s}});
    LogCapture log;

    // Success means that the text is on the clipboard afterwards, not merely that the write was
    // accepted. A takeover therefore gives the same result and the same log wording as a refused
    // write.
    EXPECT_EQ(copyBy(*state, CopyTrigger::menu), CopyResult::pasteboardWriteFailed);
    EXPECT_EQ(log.lines(), QStringList {u"[CopyLastTranscription] trigger=menu result=pasteboard_write_failed chars=4"_s});
}
