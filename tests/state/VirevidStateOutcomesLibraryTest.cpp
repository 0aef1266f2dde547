// Every ending of a run, through the real library store in a temporary home:
// after each case the index is loaded again from disk, so what is asserted
// is what the user finds after a restart.
#include "state/VirevidState.h"
#include "state/dispatch/DispatchState.h"

#include "StateHarness.h"
#include "StateIndexSeed.h"
#include "state/ReTranscriptionSnapshot.h"
#include "fakes/library/TranscriptStorageFixture.h"
#include "library/record/Message.h"
#include "library/record/MessageRow.h"
#include "library/record/MessageStatus.h"
#include "library/status/StatusTexts.h"
#include "recognition/failuredetails/TranscriptionFailureDetails.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "state/library/LibraryState.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// What a note holds in the index, field by field that an ending may touch.
struct StoredNote {
    QString text;
    QString rawText;
    // Optional so that a note without timed lines stays distinct from one whose timed lines are
    // empty; the same holds for the other optional fields.
    std::optional<QString> timestampedText;
    MessageTranscriptionStatus status = MessageTranscriptionStatus::normal;
    std::optional<QString> failureDetail;
    std::optional<double> cachedAudioDuration;
    std::optional<QString> audioFile;
    bool isDeleted = false;
    // Compares all eight fields, so a before-and-after check fails on a change in any one of them.
    // A field added here joins those checks by itself.
    bool operator==(const StoredNote&) const = default;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it in failure messages. It
// prints the text, the status as a number and the detail, so two notes that differ only in audio
// file, duration or timed lines print alike.
void PrintTo(const StoredNote& note, std::ostream* out) {
    *out << "{text=" << note.text.toStdString() << " status=" << static_cast<int>(note.status)
         << " detail=" << note.failureDetail.value_or(u"-"_s).toStdString() << "}";
}

// Reduces a live note and a reloaded one to the same value, so memory and disk can be compared
// with one equality. The status goes through resolvedTranscriptionStatus instead of being read
// straight from the note. The initializers follow the field order of StoredNote and must be kept
// in step with it.
StoredNote storedNote(const Message& note) {
    return StoredNote{note.text(),
                      note.rawText(),
                      note.timestampedText(),
                      resolvedTranscriptionStatus(note),
                      note.transcriptionFailureDetail(),
                      note.cachedAudioDuration(),
                      note.audioFileURLString(),
                      note.isDeleted()};
}

class VirevidStateOutcomesLibrary : public ::testing::Test {
protected:
    // Runs once the store and the state have been built by the member initializers below. The
    // status item is attached here, before any test body starts a run.
    VirevidStateOutcomesLibrary() {
        storage->setLegacyDataMigrated(true);
        state->setStatusBarController(harness.statusBar.create());
    }
    // The state goes first because it was built on the store. Waiting afterwards lets saves it has
    // already asked for finish while the store and the temporary home still exist.
    ~VirevidStateOutcomesLibrary() override {
        state.reset();
        storage->waitForPendingSaves();
    }

    QString library() const { return fixture.defaultLibrary(); }
    QString indexPath() const { return library() + u"/messages.json"_s; }

    // A note with an audio file of its own in the library.
    std::shared_ptr<Message> makeNote(MessageSourceType source, const QString& text) {
        // The id is new for each note and also names its audio file, so the cases of one test
        // never share a file.
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-17 10:00"_s, 1'800'000'000.0, source,
                                              std::nullopt);
        // Text and raw text start out equal, as the tests set only one wording per note.
        note->setText(text);
        note->setRawText(text);
        const QString audio = library() + u"/Audio/Recorded/"_s + note->id().toString(QUuid::WithoutBraces) + u".m4a"_s;
        QDir().mkpath(QFileInfo(audio).path());
        QFile file(audio);
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that
        // returns void. The file is closed when it goes out of scope on return.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("audio bytes");
        // Stored as a fully encoded URL; audioKept turns it back into a local path, so characters
        // that need escaping survive the round trip.
        note->setAudioFileURLString(QUrl::fromLocalFile(audio).toString(QUrl::FullyEncoded));
        return note;
    }

    // Writes the notes as the index, loads it and publishes the list.
    QList<std::shared_ptr<Message>> loadLibrary(const QList<std::shared_ptr<Message>>& notes) {
        // Callers go on with the returned notes instead of those they passed in, so that the run
        // and the assertions use the objects that came from the index. The size check reports a
        // note lost on the way.
        const QList<std::shared_ptr<Message>> loaded = loadIndexIntoState(*state, *storage, library(), indexPath(), notes);
        EXPECT_EQ(loaded.size(), notes.size());
        return loaded;
    }

    // The note as a fresh store finds it in the index on disk.
    std::optional<StoredNote> reloaded(const QUuid& id) {
        // Gives nullopt when the index holds no such note, which is different from a note with
        // empty fields. A caller that dereferences the result directly relies on the note being
        // there.
        const std::shared_ptr<Message> note = fixture.reloadedNote(*storage, id);
        if (!note)
            return std::nullopt;
        return storedNote(*note);
    }

    // Needs both the reference in the note and the file on disk. The reference is tested first, so
    // an absent one is never dereferenced.
    bool audioKept(const Message& note) const {
        return note.audioFileURLString() && QFileInfo::exists(QUrl(*note.audioFileURLString()).toLocalFile());
    }

    LogCapture log;
    // The declaration order matters from here on: the store is made from the fixture, and the
    // state from the fixture, the harness and the store. Members are destroyed in the reverse
    // order.
    TranscriptStorageFixture fixture;
    StateHarness harness;
    std::unique_ptr<TranscriptStorage> storage = fixture.makeStorage();
    std::unique_ptr<VirevidState> state = std::make_unique<VirevidState>(
        harness.servicesWith(fixture.settings, fixture.clock, harness.library, *storage), true);
};

} // namespace

// Each ending of an ordinary run, alone on a fresh library.
TEST_F(VirevidStateOutcomesLibrary, everyEndingIsStoredWithTheAudioKept) {
    const QString noSpeech = StatusTexts::kNoSpeechDetected.text();
    const QString placeholder = StatusTexts::kTranscribing.text();
    // One row is a note before the run, the call that ends it, and the values expected in the
    // index afterwards. The call also asserts its own return value where it has one.
    struct Case {
        const char* name;
        MessageSourceType source;
        QString textBefore;
        std::function<void(VirevidState&)> end;
        QString text;
        MessageTranscriptionStatus status;
        std::optional<QString> detail;
        std::optional<double> duration;
    };
    // The same empty result returns false for an import and true for a dictation, yet both are
    // stored as no speech. Only the too-short row expects a duration: audio of 0.21 s against a
    // limit of 0.3 s leaves 0.21 in the note.
    const std::vector<Case> cases = {
        {"empty result", MessageSourceType::imported, placeholder,
         [](VirevidState& s) { EXPECT_FALSE(runTask(s.dispatch().handleEmptyTranscriptionResult(u"[Parakeet]"_s))); }, noSpeech,
         MessageTranscriptionStatus::noSpeech, std::nullopt, std::nullopt},
        {"empty dictation", MessageSourceType::fnQuick, placeholder,
         [](VirevidState& s) { EXPECT_TRUE(runTask(s.dispatch().handleEmptyTranscriptionResult(u"[Parakeet]"_s))); }, noSpeech,
         MessageTranscriptionStatus::noSpeech, std::nullopt, std::nullopt},
        {"too-short audio", MessageSourceType::recorded, placeholder,
         [](VirevidState& s) { runTask(s.dispatch().handleTooShortAudio(u"[Parakeet]"_s, 0.21, 0.3)); }, noSpeech,
         MessageTranscriptionStatus::noSpeech, std::nullopt, 0.21},
        {"refused backend", MessageSourceType::recorded, placeholder,
         [](VirevidState& s) { EXPECT_TRUE(s.dispatch().markTranscribingMessageFailed(transcriptionModelLine(), true)); },
         u"Error: "_s + transcriptionModelLine(), MessageTranscriptionStatus::failed, transcriptionModelLine(),
         std::nullopt},
        {"engine failure", MessageSourceType::imported, placeholder,
         [](VirevidState& s) {
             // The exception's own words are not what is stored: failureDetailForError turns
             // "invalid audio file" into the empty-audio line, which becomes the detail and, after
             // "Error: ", the text.
             EXPECT_TRUE(s.dispatch().markTranscribingMessageFailed(
                 failureDetailForError(std::make_exception_ptr(std::runtime_error("invalid audio file"))), true));
         },
         u"Error: "_s + transcriptionEmptyAudioLine(), MessageTranscriptionStatus::failed,
         transcriptionEmptyAudioLine(), std::nullopt},
        {"failure without a line", MessageSourceType::recorded, placeholder,
         [](VirevidState& s) { EXPECT_TRUE(s.dispatch().markTranscribingMessageFailed(std::nullopt, true)); },
         u"Error: Transcription failed"_s, MessageTranscriptionStatus::failed, std::nullopt, std::nullopt},
        {"dictation's partial text", MessageSourceType::fnQuick, u"hello world "_s,
         [](VirevidState& s) { EXPECT_TRUE(s.dispatch().resolveTranscriptionFailure(u"Error: x"_s, u"detail"_s)); },
         u"hello world"_s, MessageTranscriptionStatus::normal, std::nullopt, std::nullopt},
        {"cancelled with a streamed partial", MessageSourceType::recorded, u" streamed words \n"_s,
         [](VirevidState& s) { runTask(s.dispatch().handleTranscriptionCancelled(u"[Parakeet]"_s, std::nullopt)); },
         u"streamed words"_s, MessageTranscriptionStatus::normal, std::nullopt, std::nullopt},
        {"cancelled before any text", MessageSourceType::recorded, placeholder,
         [](VirevidState& s) { runTask(s.dispatch().handleTranscriptionCancelled(u"[SenseVoice]"_s, std::nullopt)); },
         u"Transcription cancelled. Your audio was kept."_s, MessageTranscriptionStatus::normal, std::nullopt,
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto note = makeNote(c.source, c.textBefore);
        // Each pass writes an index from this one note, so what an earlier case stored cannot
        // satisfy a later one.
        note = loadLibrary({note}).front();
        state->setCurrentTranscribingMessage(note);
        // A dictation row also needs a session that is still running: the note is mapped to it,
        // and it is the current one.
        if (c.source == MessageSourceType::fnQuick) {
            const QUuid session = QUuid::createUuid();
            state->voiceTyping().voiceTypingSessionByMessageID.insert(note->id(), session);
            state->voiceTyping().fnSessionID = session;
        }
        c.end(*state);

        const std::optional<StoredNote> stored = reloaded(note->id());
        // Fatal, since the lines below dereference the result.
        ASSERT_TRUE(stored);
        // Partial text is stored trimmed: " streamed words \n" becomes "streamed words", and
        // "hello world " loses its last space.
        EXPECT_EQ(stored->text, c.text);
        EXPECT_EQ(stored->status, c.status);
        EXPECT_EQ(stored->failureDetail, c.detail);
        EXPECT_EQ(stored->cachedAudioDuration, c.duration);
        EXPECT_EQ(stored->audioFile, note->audioFileURLString());
        EXPECT_TRUE(audioKept(*note));
        // The state is shared by all rows, so the running note and the current session are taken
        // away before the next one.
        state->setCurrentTranscribingMessage(nullptr);
        state->voiceTyping().fnSessionID.reset();
    }
}

TEST_F(VirevidStateOutcomesLibrary, cancellingKeepsTheStreamedTimedLinesWhenGiven) {
    auto note = makeNote(MessageSourceType::recorded, u"partial words"_s);
    // The old line ends at one second and the streamed one at two, so the assertion can tell a
    // replacement from a line that was merely left alone.
    note->setTimestampedText(u"[00:00:00.000 --> 00:00:01.000] old"_s);
    note = loadLibrary({note}).front();
    state->setCurrentTranscribingMessage(note);
    const QString streamed = u"[00:00:00.000 --> 00:00:02.000] partial words"_s;
    runTask(state->dispatch().handleTranscriptionCancelled(u"[Parakeet]"_s, streamed));
    EXPECT_EQ(reloaded(note->id())->timestampedText, streamed);
    EXPECT_TRUE(log.contains(u"[Parakeet] Cancelled \u2014 kept the streamed partial transcript"_s));
}

// No ending of a re-transcription run writes over the transcript it retries;
// a cancellation marks the snapshot, and its resolution restores it.
TEST_F(VirevidStateOutcomesLibrary, aFailedOrCancelledReTranscriptionNeverOverwritesAGoodTranscript) {
    // The flag stands for two expectations: an abandoned run must have wasAbandoned set and
    // runFailed clear, and any other ending the reverse.
    struct Case {
        const char* name;
        std::function<void(VirevidState&, const QUuid&)> end;
        bool abandoned;
    };
    const std::vector<Case> cases = {
        {"failure", [](VirevidState& s, const QUuid& id) { EXPECT_TRUE(s.dispatch().markTranscriptionFailed(id, u"boom"_s, true)); },
         false},
        {"empty result", [](VirevidState& s, const QUuid&) { EXPECT_TRUE(runTask(s.dispatch().handleEmptyTranscriptionResult(u"[Parakeet]"_s))); },
         false},
        {"too-short audio", [](VirevidState& s, const QUuid&) { runTask(s.dispatch().handleTooShortAudio(u"[SenseVoice]"_s, 0.5, 1.0)); },
         false},
        {"cancellation", [](VirevidState& s, const QUuid&) {
             // Timed lines are handed over on purpose: in an ordinary run they would be stored,
             // but here they must not replace those of the good transcript.
             runTask(s.dispatch().handleTranscriptionCancelled(u"[Apple Speech]"_s, u"[00:00:00.000 --> 00:00:01.000] x"_s));
         },
         true},
        {"result after the cancellation", [](VirevidState& s, const QUuid& id) {
             // The cancellation comes first and two late endings follow. Neither may turn the
             // abandoned snapshot into a failed one.
             s.dispatch().markReTranscriptionAbandoned(id);
             EXPECT_TRUE(runTask(s.dispatch().handleEmptyTranscriptionResult(u"[Parakeet]"_s)));
             runTask(s.dispatch().handleTooShortAudio(u"[Parakeet]"_s, 0.1, 0.3));
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto note = makeNote(MessageSourceType::recorded, u"the good transcript"_s);
        note = loadLibrary({note}).front();
        // Read from disk before the run, so the later comparison covers every field of StoredNote
        // and not just the text.
        const StoredNote before = *reloaded(note->id());
        // Taken before the note becomes the running one, so each ending finds the snapshot that
        // identifies this run as a retry.
        ASSERT_TRUE(state->dispatch().captureReTranscriptionSnapshot(*note));
        state->setCurrentTranscribingMessage(note);
        // Something saves meanwhile, as any edit elsewhere would.
        c.end(*state, note->id());
        // An ending that changed the note only in memory would not show in the index by itself.
        // This save carries such a change to disk, where the next comparison finds it.
        ASSERT_TRUE(state->library().saveMessages());

        EXPECT_EQ(reloaded(note->id()), before);
        EXPECT_EQ(storedNote(*note), before);
        const auto snapshot = state->dispatch().reTranscriptionSnapshots.value(note->id());
        EXPECT_EQ(snapshot->wasAbandoned, c.abandoned);
        EXPECT_EQ(snapshot->runFailed, !c.abandoned);

        // Snapshots are keyed by note id and would outlive the case in the shared state.
        state->dispatch().reTranscriptionSnapshots.clear();
        state->setCurrentTranscribingMessage(nullptr);
    }
}

TEST_F(VirevidStateOutcomesLibrary, aRecycledNoteIsNeverWritten) {
    // The return values differ although nothing is written: the empty result still answers true
    // for this dictation note, while both failure calls answer false.
    const std::vector<std::pair<const char*, std::function<void(VirevidState&, const QUuid&)>>> endings = {
        {"empty result", [](VirevidState& s, const QUuid&) { EXPECT_TRUE(runTask(s.dispatch().handleEmptyTranscriptionResult(u"[Parakeet]"_s))); }},
        {"too-short audio", [](VirevidState& s, const QUuid&) { runTask(s.dispatch().handleTooShortAudio(u"[Parakeet]"_s, 0.1, 0.3)); }},
        {"failure", [](VirevidState& s, const QUuid& id) { EXPECT_FALSE(s.dispatch().markTranscriptionFailed(id, u"x"_s, true)); }},
        {"dictation failure", [](VirevidState& s, const QUuid&) {
             EXPECT_FALSE(s.dispatch().resolveTranscriptionFailure(u"Error: x"_s, u"x"_s));
         }},
        {"cancellation", [](VirevidState& s, const QUuid&) {
             runTask(s.dispatch().handleTranscriptionCancelled(u"[Parakeet]"_s, std::nullopt));
         }},
    };
    for (const auto& [name, end] : endings) {
        SCOPED_TRACE(name);
        auto note = makeNote(MessageSourceType::fnQuick, StatusTexts::kTranscribing.text());
        note = loadLibrary({note}).front();
        state->setCurrentTranscribingMessage(note);
        // Moved to the Recycle Bin while the run went on.
        note->setIsDeleted(true);
        // Saved before the baseline is read, so the deletion is already part of what must stay
        // unchanged.
        ASSERT_TRUE(state->library().saveMessages());
        const StoredNote before = *reloaded(note->id());
        // The index is kept byte for byte, which also catches a change in a part of the file that
        // StoredNote does not cover. An index that cannot be opened gives an empty array.
        const QByteArray indexBefore = [&] {
            QFile file(indexPath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();

        end(*state, note->id());

        EXPECT_EQ(storedNote(*note), before);
        EXPECT_EQ(reloaded(note->id()), before);
        QFile file(indexPath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), indexBefore);
        state->setCurrentTranscribingMessage(nullptr);
    }
}
