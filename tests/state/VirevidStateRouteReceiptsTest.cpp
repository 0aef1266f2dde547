/*
 * Checks how the dispatch part of the state edits the route receipt of the note being transcribed,
 * and how the OS build is read from an os-release file. The receipt tests put notes with a
 * dispatch-time receipt into a fresh state, name one as the transcribing note, run a record call
 * and compare whole receipts, so a stray change to another field fails too. A record finds its
 * target through the transcribing note's id in the message list, so both must be set before the
 * call. The tables pair a starting edit with the edit expected from the record. The os-release
 * tests need no state: they write a small file, or leave it out, and check the parsed value.
 */
#include "state/VirevidState.h"
#include "state/dispatch/DispatchState.h"

#include "state/ASRRouteReceiptEdits.h"
#include "StateHarness.h"
#include "audio/normalize/NormalizedAudioSourceReceipt.h"
#include "library/receipts/ASRRouteReceipt.h"
#include "library/record/Message.h"
#include "recognition/applespeech/AppleSpeechTranscriptionResult.h"
#include "recognition/qwen3/Qwen3ASR17BTranscriptionResult.h"
#include "recognition/sensevoice/SenseVoiceTranscriptionResult.h"
#include "recognition/virevid/VirevidLanguageRoute.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

using ReceiptEdit = std::function<void(ASRRouteReceipt&)>;
using ReceiptRecord = std::function<void(VirevidState&)>;

// The default argument is evaluated on each call, so notes made without an id get different ones.
// Passing an id lets two notes share it, which the lookup test below depends on.
std::shared_ptr<Message> receiptNote(const QUuid& id = QUuid::createUuid()) {
    return std::make_shared<Message>(id, u"t"_s, 1.0, MessageSourceType::recorded, std::nullopt);
}

// What the route decision writes before a Virevid run.
ASRRouteReceipt receiptAtDispatch() {
    ASRRouteReceipt receipt = ASRRouteReceipt::atDispatch(1000, u"virevid"_s, u"ggml-small"_s, u"auto"_s,
                                                          u"auto"_s, true);
    // A new random id goes in on every call, so two receipts from this function are not
    // interchangeable. Tests that compare receipts therefore copy one started receipt instead of
    // calling this twice.
    receipt.virevidExecution = VirevidExecutionReceipt::atRunStart(QUuid::createUuid(), 3, 16000, true);
    return receipt;
}

// Every record a run can make, each with a value that would change the
// dispatch receipt.
QList<std::pair<const char*, ReceiptRecord>> everyReceiptRecord() {
    // A new record call belongs in this list as well, because the no-target test below covers only
    // what is listed here. The lambdas take the state as an argument and hold none of their own,
    // so the list works with each case's fresh state.
    return {
        {"persisted flag", [](VirevidState& s) { s.dispatch().markVirevidExecutionPersisted(true); }},
        {"Qwen3-ASR language",
         [](VirevidState& s) {
             Qwen3ASR17BTranscriptionResult result;
             result.detectedLanguage = u"ja"_s;
             s.dispatch().recordDetectedLanguage(result);
         }},
        {"SenseVoice language",
         [](VirevidState& s) {
             SenseVoiceTranscriptionResult result;
             result.detectedLanguage = u"ko"_s;
             s.dispatch().recordDetectedLanguage(result);
         }},
        {"Qwen3-ASR live route", [](VirevidState& s) { s.dispatch().recordQwen3LiveRoute(); }},
        {"Qwen3-ASR segmentation", [](VirevidState& s) { s.dispatch().recordQwen3Segmentation(45); }},
        {"failed windows", [](VirevidState& s) { s.dispatch().recordFailedWindows(1, u"0.0-1.0"_s, 10, 1); }},
        {"system speech locale",
         [](VirevidState& s) {
             AppleSpeechTranscriptionResult result;
             result.resolvedLocaleIdentifier = u"de_DE"_s;
             s.dispatch().recordAppleSpeechLocale(result);
         }},
        {"system speech fallback", [](VirevidState& s) { s.dispatch().recordAppleSpeechLiveToFileFallback(); }},
        {"Virevid segmentation", [](VirevidState& s) { s.dispatch().recordVirevidSegmentation(true); }},
        {"Virevid detector missing", [](VirevidState& s) { s.dispatch().recordVirevidVADModelMissing(); }},
        {"a caller's own edit", [](VirevidState& s) {
             // This goes through the general entry point that takes any edit, so the no-target
             // rule is checked for callers' edits as well as for the named records.
             s.dispatch().recordASRRouteReceipt([](ASRRouteReceipt& receipt) { receipt.model = u"changed"_s; });
         }},
    };
}

} // namespace

// Each case leaves the records without a valid target, then runs the whole list against it. A pass
// needs both unchanged receipts and no change signal from the listed notes.
TEST(VirevidStateRouteReceipts, recordsNothingWithoutALiveTranscribingNoteThatHasAReceipt) {
    struct Case {
        const char* name;
        // Builds the list and the note being transcribed.
        std::function<void(VirevidState&, QList<std::shared_ptr<Message>>&)> setUp;
    };
    const Case cases[] = {
        {"nothing is being transcribed",
         [](VirevidState&, QList<std::shared_ptr<Message>>& notes) { notes.append(receiptNote()); }},
        {"the transcribing note is in the Recycle Bin and no other note has its id",
         [](VirevidState& state, QList<std::shared_ptr<Message>>& notes) {
             auto note = receiptNote();
             // Deletion alone must disqualify this note, even though it is in the list and its id
             // matches. The live note added after it has another id and would show a lookup that
             // falls back to any live note.
             note->setIsDeleted(true);
             notes.append(note);
             notes.append(receiptNote());
             state.setCurrentTranscribingMessage(note);
         }},
        {"the transcribing note is not in the list",
         [](VirevidState& state, QList<std::shared_ptr<Message>>& notes) {
             notes.append(receiptNote());
             // This note is known to the state only as the transcribing one. The unrelated note in
             // the list must not be edited in its place.
             state.setCurrentTranscribingMessage(receiptNote());
         }},
        {"the transcribing note has no receipt yet",
         [](VirevidState& state, QList<std::shared_ptr<Message>>& notes) {
             auto note = receiptNote();
             // Cleared explicitly, so the case does not depend on what a new note starts with. A
             // record must not create a receipt where there is none.
             note->setAsrRouteReceipt(std::nullopt);
             notes.append(note);
             state.setCurrentTranscribingMessage(note);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        auto state = harness.makeState();
        QList<std::shared_ptr<Message>> notes;
        c.setUp(*state, notes);
        // Every note but the one without a receipt carries the dispatch receipt.
        QList<std::optional<ASRRouteReceipt>> before;
        for (const auto& note : notes) {
            // A live transcribing note is skipped, which keeps the last case's note without a
            // receipt. The deleted transcribing note passes through the second condition and does
            // get one, so a wrong edit to it would have something to change.
            if (note != state->currentTranscribingMessage() || note->isDeleted())
                note->setAsrRouteReceipt(receiptAtDispatch());
            // The snapshot is taken after the receipt is set and in list order, so index i below
            // refers to the same note in both lists.
            before.append(note->asrRouteReceipt());
        }
        state->setMessages(notes);
        int changes = 0;
        // Connected only after the receipts and the list are in place, so the setup's own writes
        // are not counted.
        for (const auto& note : notes)
            QObject::connect(note.get(), &Message::fieldChanged, [&changes] { ++changes; });

        // The records run one after another on the same state without a reset. That is sound here
        // because each of them must leave everything as it was.
        for (const auto& [name, record] : everyReceiptRecord()) {
            SCOPED_TRACE(name);
            record(*state);
        }
        for (qsizetype i = 0; i < notes.size(); ++i)
            EXPECT_EQ(notes.at(i)->asrRouteReceipt(), before.at(i));
        // Equal receipts alone would miss a write that announces a change while storing the same
        // value, so the signal count must be zero too.
        EXPECT_EQ(changes, 0);
    }
}

// Two notes share one id and the state is handed the deleted object itself. The lookup must go by
// id and skip deleted entries, not use the pointer it was given or stop at the first match.
TEST(VirevidStateRouteReceipts, editsTheLiveNoteWhenAnEarlierOneWithItsIdIsDeleted) {
    StateHarness harness;
    auto state = harness.makeState();
    const QUuid id = QUuid::createUuid();
    auto deleted = receiptNote(id);
    deleted->setIsDeleted(true);
    deleted->setAsrRouteReceipt(receiptAtDispatch());
    auto live = receiptNote(id);
    live->setAsrRouteReceipt(receiptAtDispatch());
    state->setMessages({deleted, live});
    state->setCurrentTranscribingMessage(deleted);
    const std::optional<ASRRouteReceipt> deletedBefore = deleted->asrRouteReceipt();

    // The list is {deleted, live}, so index 1 is the live note; 0 would mean the deleted one was
    // matched.
    EXPECT_EQ(state->dispatch().currentTranscribingNoteIndex(), 1);
    state->dispatch().recordVirevidSegmentation(false);

    EXPECT_EQ(deleted->asrRouteReceipt(), deletedBefore);
    // Must be an ASSERT, since the next line dereferences the optional.
    ASSERT_TRUE(live->asrRouteReceipt().has_value());
    EXPECT_EQ(live->asrRouteReceipt()->segmentation, u"virevid_native_segments"_s);
}

// Compares the full receipt after each record with the starting receipt plus the expected edit, so
// untouched fields are checked without being named.
TEST(VirevidStateRouteReceipts, namedRecordsChangeOnlyTheirFields) {
    struct Case {
        const char* name;
        // Applied to the dispatch receipt before the record.
        ReceiptEdit start;
        ReceiptRecord record;
        // The change the record must make, applied to the started receipt.
        ReceiptEdit expected;
    };
    // Serves as the start when the dispatch receipt is enough, and as the expected edit when the
    // record must change nothing, as when the persisted flag is set with no execution record
    // present.
    const auto none = [](ASRRouteReceipt&) {};
    // The cases sit on the limits. A length of 30.0 is still a single pass while 30.001 is
    // chunked. Totals of 0 and -1 both leave the coverage alone, whether or not one was set, yet
    // still append the failed-window suffix.
    const Case cases[] = {
        {"persisted flag set", none, [](VirevidState& s) { s.dispatch().markVirevidExecutionPersisted(true); },
         [](ASRRouteReceipt& r) { r.virevidExecution->result.persisted = true; }},
        {"persisted flag cleared after a failed save",
         [](ASRRouteReceipt& r) { r.virevidExecution->result.persisted = true; },
         [](VirevidState& s) { s.dispatch().markVirevidExecutionPersisted(false); },
         [](ASRRouteReceipt& r) { r.virevidExecution->result.persisted = false; }},
        {"persisted flag without an execution record", [](ASRRouteReceipt& r) { r.virevidExecution.reset(); },
         [](VirevidState& s) { s.dispatch().markVirevidExecutionPersisted(true); }, none},
        {"detected language trimmed",
         none,
         [](VirevidState& s) {
             Qwen3ASR17BTranscriptionResult result;
             // Whitespace stands at both ends, with a tab and a newline besides spaces, so
             // trimming spaces alone would not be enough.
             result.detectedLanguage = u" \tja\n"_s;
             s.dispatch().recordDetectedLanguage(result);
         },
         [](ASRRouteReceipt& r) { r.detectedLanguage = u"ja"_s; }},
        {"a detected language of spaces only is unavailable",
         [](ASRRouteReceipt& r) { r.detectedLanguage = u"en"_s; },
         [](VirevidState& s) {
             SenseVoiceTranscriptionResult result;
             // The receipt starts with "en", so this shows that a blank result replaces an earlier
             // language instead of leaving it in place.
             result.detectedLanguage = u"   "_s;
             s.dispatch().recordDetectedLanguage(result);
         },
         [](ASRRouteReceipt& r) { r.detectedLanguage = u"unavailable"_s; }},
        {"Qwen3-ASR live route", none, [](VirevidState& s) { s.dispatch().recordQwen3LiveRoute(); },
         [](ASRRouteReceipt& r) { r.segmentation = u"qwen3_live_8s_1s_overlap"_s; }},
        {"Qwen3-ASR at exactly 30 s is one pass", none, [](VirevidState& s) { s.dispatch().recordQwen3Segmentation(30.0); },
         [](ASRRouteReceipt& r) { r.segmentation = u"qwen3_single_pass"_s; }},
        {"Qwen3-ASR just above 30 s is chunked", none, [](VirevidState& s) { s.dispatch().recordQwen3Segmentation(30.001); },
         [](ASRRouteReceipt& r) { r.segmentation = u"qwen3_bounded_30s_low_energy_chunks"_s; }},
        {"failed windows without an earlier coverage", none,
         [](VirevidState& s) { s.dispatch().recordFailedWindows(2, u"0.0-1.5,3.0-4.5"_s, 10, 3); },
         [](ASRRouteReceipt& r) {
             // The suffix is appended, so the segmentation chosen earlier stays readable in front
             // of it. The ranges add up to 1.5 + 1.5 = 3 of 10 seconds, which leaves a coverage of
             // 0.7.
             r.segmentation += u";failed_windows=2;failed_ranges_s=0.0-1.5,3.0-4.5"_s;
             r.inputCoverageRatio = 0.7;
         }},
        {"failed windows never raise the coverage", [](ASRRouteReceipt& r) { r.inputCoverageRatio = 0.5; },
         [](VirevidState& s) { s.dispatch().recordFailedWindows(1, u"0.0-1.0"_s, 10, 1); },
         [](ASRRouteReceipt& r) { r.segmentation += u";failed_windows=1;failed_ranges_s=0.0-1.0"_s; }},
        {"more failed than total gives coverage 0", none,
         [](VirevidState& s) { s.dispatch().recordFailedWindows(1, u"0.0-12.0"_s, 10, 12); },
         [](ASRRouteReceipt& r) {
             // 12 failed of 10 would give -0.2, so the result is held at 0.
             r.segmentation += u";failed_windows=1;failed_ranges_s=0.0-12.0"_s;
             r.inputCoverageRatio = 0.0;
         }},
        {"a total of 0 leaves the coverage but appends the suffix",
         [](ASRRouteReceipt& r) { r.inputCoverageRatio = 0.9; },
         [](VirevidState& s) { s.dispatch().recordFailedWindows(3, u"0.0-1.0,2.0-3.0,4.0-5.0"_s, 0, 3); },
         [](ASRRouteReceipt& r) { r.segmentation += u";failed_windows=3;failed_ranges_s=0.0-1.0,2.0-3.0,4.0-5.0"_s; }},
        {"a total of 0 leaves no coverage when there was none", none,
         [](VirevidState& s) { s.dispatch().recordFailedWindows(1, u"0.0-1.0"_s, -1, 1); },
         [](ASRRouteReceipt& r) { r.segmentation += u";failed_windows=1;failed_ranges_s=0.0-1.0"_s; }},
        {"failed windows recorded twice append twice", none,
         [](VirevidState& s) {
             // The two calls build on each other: the second sees the suffix and the coverage that
             // the first one left.
             s.dispatch().recordFailedWindows(1, u"0.0-2.0"_s, 10, 2);
             s.dispatch().recordFailedWindows(1, u"5.0-6.0"_s, 10, 1);
         },
         [](ASRRouteReceipt& r) {
             // The first call gives 1 - 2/10 = 0.8. The second alone would give 0.9, which is
             // higher, so 0.8 stays. The losses are not added up to 0.7; the lowest single value
             // wins.
             r.segmentation += u";failed_windows=1;failed_ranges_s=0.0-2.0;failed_windows=1;failed_ranges_s=5.0-6.0"_s;
             r.inputCoverageRatio = 0.8;
         }},
        {"system speech locale",
         [](ASRRouteReceipt& r) { r.detectedLanguage = u"de"_s; },
         [](VirevidState& s) {
             AppleSpeechTranscriptionResult result;
             result.resolvedLocaleIdentifier = u"de_DE"_s;
             s.dispatch().recordAppleSpeechLocale(result);
         },
         [](ASRRouteReceipt& r) {
             // The resolved locale goes into two fields, and the "de" set at the start is replaced
             // by "unavailable", so no earlier detected language survives beside it.
             r.effectiveLanguage = u"de_DE"_s;
             r.resolvedLocaleIdentifier = u"de_DE"_s;
             r.detectedLanguage = u"unavailable"_s;
         }},
        {"system speech live-to-file fallback", none,
         [](VirevidState& s) { s.dispatch().recordAppleSpeechLiveToFileFallback(); },
         [](ASRRouteReceipt& r) { r.segmentation = u"apple_speechanalyzer_live_to_file_fallback"_s; }},
        {"Virevid with voice-activity detection", none, [](VirevidState& s) { s.dispatch().recordVirevidSegmentation(true); },
         [](ASRRouteReceipt& r) { r.segmentation = u"virevid_silero_vad"_s; }},
        {"Virevid with its own segments", none, [](VirevidState& s) { s.dispatch().recordVirevidSegmentation(false); },
         [](ASRRouteReceipt& r) { r.segmentation = u"virevid_native_segments"_s; }},
        {"Virevid without its detector model", none, [](VirevidState& s) { s.dispatch().recordVirevidVADModelMissing(); },
         [](ASRRouteReceipt& r) { r.segmentation = u"virevid_vad_required_model_missing"_s; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        auto state = harness.makeState();
        auto note = receiptNote();
        // Kept as a separate copy, because the expected receipt must carry the same random run id
        // as the one given to the note.
        ASRRouteReceipt started = receiptAtDispatch();
        c.start(started);
        note->setAsrRouteReceipt(started);
        state->setMessages({note});
        // The list and the transcribing note are both needed; with either one missing the record
        // would do nothing, as the first test shows.
        state->setCurrentTranscribingMessage(note);

        c.record(*state);

        ASRRouteReceipt expected = started;
        c.expected(expected);
        EXPECT_EQ(note->asrRouteReceipt(), expected);
    }
}

// Runs the two receipt edit functions through the general record call, with the same start, edit
// and compare steps as the named records.
TEST(VirevidStateRouteReceipts, callersEditsRecordInputAndVirevidLanguage) {
    NormalizedAudioSourceReceipt assetReader;
    assetReader.decoder = NormalizedAudioSourceReceipt::Decoder::avAssetReader;
    // Longer than expected on purpose: 12 / 10 = 1.2 must be stored as it is, not capped at 1.
    assetReader.decodedDuration = 12;
    assetReader.expectedDuration = 10;
    assetReader.sha256 = u"ab12"_s;
    NormalizedAudioSourceReceipt unknownLength;
    unknownLength.decoder = NormalizedAudioSourceReceipt::Decoder::avAudioFile;
    unknownLength.decodedDuration = 5;
    // An expected length of 0 counts as unknown, so the coverage becomes 0 and no ratio is formed.
    unknownLength.expectedDuration = 0;
    unknownLength.sha256 = u"cd34"_s;

    VirevidLanguageRoute detected;
    detected.requestedLanguage = u"auto"_s;
    detected.effectiveLanguage = u"de"_s;
    detected.detectedLanguage = u"de"_s;
    // A float that has no exact binary form. Widened to double it differs from the literal 0.1,
    // which is why the expected edit casts 0.1f.
    detected.detectionConfidence = 0.1f;
    // Detected language and confidence are left unset here, so the edit has to clear the values
    // the receipt held before.
    VirevidLanguageRoute undetected;
    undetected.requestedLanguage = u"auto"_s;
    undetected.effectiveLanguage = u"auto"_s;
    undetected.fallbackReason = u"predetect_too_short"_s;
    // The arguments differ from those of the dispatch receipt and the persisted flag is set, so an
    // edit that kept the old execution record would not compare equal.
    VirevidExecutionReceipt execution = VirevidExecutionReceipt::atRunStart(QUuid::createUuid(), 9, 32000, false);
    execution.result.persisted = true;

    struct Case {
        const char* name;
        ReceiptEdit start;
        ReceiptEdit edit;
        ReceiptEdit expected;
    };
    const auto none = [](ASRRouteReceipt&) {};
    // Some edits capture the inputs above by reference, which is fine because the cases are used
    // only within this test.
    const Case cases[] = {
        {"the asset reader's input above its expected length", none,
         [&](ASRRouteReceipt& r) { applyNormalizedInputToRouteReceipt(r, assetReader); },
         [](ASRRouteReceipt& r) {
             r.audioPreparation = u"disk_backed_float32_v1:av_asset_reader"_s;
             r.inputCoverageRatio = 1.2;
             r.normalizedInputSHA256 = u"ab12"_s;
         }},
        {"an unknown expected length overwrites a lower coverage with 0",
         [](ASRRouteReceipt& r) { r.inputCoverageRatio = 0.4; },
         [&](ASRRouteReceipt& r) { applyNormalizedInputToRouteReceipt(r, unknownLength); },
         [](ASRRouteReceipt& r) {
             r.audioPreparation = u"disk_backed_float32_v1:av_audio_file"_s;
             // The starting 0.4 is overwritten, unlike with failed windows, where a coverage
             // already present is only ever lowered.
             r.inputCoverageRatio = 0.0;
             r.normalizedInputSHA256 = u"cd34"_s;
         }},
        {"a confident detection with its execution record", none,
         [&](ASRRouteReceipt& r) { applyVirevidLanguageRouteToRouteReceipt(r, detected, execution); },
         [&](ASRRouteReceipt& r) {
             r.effectiveLanguage = u"de"_s;
             r.detectedLanguage = u"de"_s;
             r.detectionConfidence = static_cast<double>(0.1f);
             // The detected route sets no fallback reason, and the receipt then carries the word
             // "none".
             r.fallbackReason = u"none"_s;
             r.virevidExecution = execution;
         }},
        {"no detection and no execution record",
         [](ASRRouteReceipt& r) {
             r.detectedLanguage = u"fr"_s;
             r.detectionConfidence = 0.9;
         },
         [&](ASRRouteReceipt& r) { applyVirevidLanguageRouteToRouteReceipt(r, undetected, std::nullopt); },
         [](ASRRouteReceipt& r) {
             r.effectiveLanguage = u"auto"_s;
             r.detectedLanguage = u"unavailable"_s;
             r.detectionConfidence.reset();
             r.fallbackReason = u"predetect_too_short"_s;
             // Passing no execution record removes the one written at dispatch; it is not kept as
             // a default.
             r.virevidExecution.reset();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StateHarness harness;
        auto state = harness.makeState();
        auto note = receiptNote();
        ASRRouteReceipt started = receiptAtDispatch();
        c.start(started);
        note->setAsrRouteReceipt(started);
        state->setMessages({note});
        state->setCurrentTranscribingMessage(note);

        // The edit has to be applied before this call returns, since the note is compared straight
        // after it.
        state->dispatch().recordASRRouteReceipt(c.edit);

        ASRRouteReceipt expected = started;
        c.expected(expected);
        EXPECT_EQ(note->asrRouteReceipt(), expected);
    }
}

// An empty value, a commented line and a longer key that merely ends in BUILD_ID all count as no
// build, the same as a missing file.
TEST(VirevidStateRouteReceipts, osBuildComesFromTheBuildIdOfOsRelease) {
    struct Case {
        const char* name;
        std::optional<QByteArray> content;
        std::optional<QString> expected;
    };
    // The C++ literals add their own layer of escaping. In the double-quoted escape case the file
    // holds x\"y\\z between its quotes and the result is x"y\z, whereas single quotes keep a
    // backslash as it stands.
    const Case cases[] = {
        {"double-quoted", "NAME=\"Debian GNU/Linux\"\nBUILD_ID=\"2026-12-01\"\nID=debian\n", u"2026-12-01"_s},
        {"plain", "BUILD_ID=rolling\n", u"rolling"_s},
        {"single-quoted, kept verbatim", "BUILD_ID='a \\b'\n", u"a \\b"_s},
        {"escapes inside double quotes", "BUILD_ID=\"x\\\"y\\\\z\"\n", u"x\"y\\z"_s},
        {"surrounding spaces and no final newline", "  BUILD_ID=20261201  ", u"20261201"_s},
        {"no build named", "NAME=Debian\nVERSION_ID=\"12\"\n", std::nullopt},
        {"an empty build", "BUILD_ID=\n", std::nullopt},
        {"an empty quoted build", "BUILD_ID=\"\"\n", std::nullopt},
        {"a commented-out build", "#BUILD_ID=1\n", std::nullopt},
        {"a key that only ends in BUILD_ID", "IMAGE_BUILD_ID=7\n", std::nullopt},
        {"no file", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString path = dir.file(u"os-release"_s);
        // Without content no file is created, so the path names something that does not exist.
        if (c.content) {
            // Declared inside this block so that its destructor closes the file and flushes the
            // data before the path is read below.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.content);
        }
        EXPECT_EQ(osBuildVersionFromOsRelease(path), c.expected);
    }
}

// Differs from the missing-file case above: here the path exists but cannot be opened as a file,
// and the result must still be no value.
TEST(VirevidStateRouteReceipts, osBuildIsNoneWhenTheFileCannotBeRead) {
    TempDir dir;
    // A folder in the file's place: opening it for reading fails, also as root.
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"os-release"_s));
    EXPECT_EQ(osBuildVersionFromOsRelease(dir.file(u"os-release"_s)), std::nullopt);
}
