/*
 * Checks the one-line summary that transcriptionReceiptLine() builds from a note: the order of its
 * tokens, the optional ones, the outcome and the case that yields no line. Helpers build a note
 * with a fixed route receipt, and the tests that need a receipt start from it. receiptLineOf()
 * flattens the optional result to text, and receiptOutcomeOf() cuts that down to what follows the
 * outcome token, so outcome checks don't depend on the route tokens. The no-speech text is an
 * argument, which lets a test act as another interface language.
 */
#include "diagnosticsreport/TranscriptionReceiptLine.h"

#include "library/record/Message.h"
#include "support/PrintTo.h"

#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// 2026-03-01T14:05:09Z.
constexpr double kReceiptLineAt = 1772373909.0;

// Fills the fields that a plain line prints. Confidence, preparation, coverage, execution and the
// locale fields are not set here, so a test that expects one of those tokens has to set its value
// first.
ASRRouteReceipt receiptLineRoute() {
    ASRRouteReceipt receipt;
    receipt.createdAt = kReceiptLineAt;
    receipt.backend = u"virevid"_s;
    receipt.model = u"ggml-small"_s;
    receipt.requestedLanguage = u"auto"_s;
    receipt.effectiveLanguage = u"de"_s;
    receipt.detectedLanguage = u"de"_s;
    receipt.fallbackReason = u"none"_s;
    receipt.segmentation = u"silero_vad"_s;
    return receipt;
}

// Gives a note whose outcome is committed until a test changes it: the status stays as constructed
// and is marked authoritative. No expectation reads the random id.
std::unique_ptr<Message> receiptLineNote(const QString& text, MessageSourceType source = MessageSourceType::recorded) {
    auto note = std::make_unique<Message>(QUuid::createUuid(), u"2026-03-01 15:05"_s, kReceiptLineAt, source,
                                          std::nullopt);
    note->setText(text);
    note->setTranscriptionStatusIsAuthoritative(true);
    note->setAsrRouteReceipt(receiptLineRoute());
    return note;
}

QString receiptLineOf(const Message& note, const QString& noSpeech = u"No speech detected"_s) {
    const std::optional<TranscriptionReceiptLine> line = transcriptionReceiptLine(note, noSpeech);
    return line ? line->line : u"<none>"_s;
}

QString receiptOutcomeOf(const Message& note, const QString& noSpeech = u"No speech detected"_s) {
    const QString line = receiptLineOf(note, noSpeech);
    const qsizetype at = line.indexOf(u" outcome="_s);
    // Skips the 9 characters of " outcome=", leading space included, so "... outcome=error
    // detail=yes" gives "error detail=yes". A line without the token comes back whole and shows
    // itself in the failed comparison.
    return at < 0 ? line : line.mid(at + 9);
}

} // namespace

// A note without a route receipt is not a transcription the report can
// account for: no line at all.
TEST(TranscriptionReceiptLine, aNoteWithoutAReceiptHasNoLine) {
    // The note has a text and a file name, so the missing receipt is what withholds the line.
    Message note(QUuid::createUuid(), u"2026-03-01 15:05"_s, kReceiptLineAt, MessageSourceType::recorded,
                 u"secret-file.wav"_s);
    note.setText(u"hello there"_s);
    EXPECT_FALSE(transcriptionReceiptLine(note, u"No speech detected"_s).has_value());
}

// The fixed tokens in their order, and the optional ones only when their
// value is there; nothing of the text, title or file name.
TEST(TranscriptionReceiptLine, printsTheRouteInOrderWithTheOptionalTokens) {
    // The whole line is compared, so a leaked title or text would fail it. The text appears only
    // as its length, 12 for "Guten Morgen".
    const std::unique_ptr<Message> plain = receiptLineNote(u"Guten Morgen"_s, MessageSourceType::fnQuick);
    plain->setTitle(u"Meeting with Alice"_s);
    const std::optional<TranscriptionReceiptLine> line = transcriptionReceiptLine(*plain, u"No speech detected"_s);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->createdAt, kReceiptLineAt);
    EXPECT_EQ(line->line, u"at=2026-03-01T14:05:09Z source=fn_quick deleted=false backend=virevid model=ggml-small "
                          u"lang=auto/de/de fallback=none segmentation=silero_vad outcome=committed chars=12"_s);

    const std::unique_ptr<Message> full = receiptLineNote(u"x"_s, MessageSourceType::imported);
    full->setIsDeleted(true);
    full->setCachedAudioDuration(12.34);
    ASRRouteReceipt receipt = receiptLineRoute();
    // These values make the rounding visible: 0.876 prints with two decimals as 0.88, coverage
    // 0.99951 with three as 1.000, and the duration 12.34 set above with one as 12.3.
    receipt.detectionConfidence = 0.876;
    receipt.audioPreparation = u"disk_16k"_s;
    receipt.inputCoverageRatio = 0.99951;
    receipt.resolvedLocaleIdentifier = u"de_DE"_s;
    receipt.systemAssetState = u"installed"_s;
    VirevidExecutionReceipt execution;
    // Default windows are enough, as the line prints how many there are.
    execution.windows.resize(3);
    execution.result.terminal = VirevidExecutionResultReceipt::Terminal::complete;
    receipt.virevidExecution = execution;
    full->setAsrRouteReceipt(receipt);
    AudioImportTransactionReceipt import;
    import.stage = AudioImportStage::completed;
    full->setAudioImportTransaction(import);
    EXPECT_EQ(receiptLineOf(*full),
              u"at=2026-03-01T14:05:09Z source=imported deleted=true backend=virevid model=ggml-small "
              u"lang=auto/de/de fallback=none segmentation=silero_vad confidence=0.88 duration_s=12.3 "
              u"preparation=disk_16k coverage=1.000 virevid=complete/windows=3 apple_locale=de_DE "
              u"apple_asset=installed import_stage=completed outcome=committed chars=1"_s);
}

// The outcome, decided in its order: the status's no speech, then the
// localized placeholder text, then a failure, a missing final transcript
// and last the committed text's length in characters.
TEST(TranscriptionReceiptLine, decidesTheOutcomeInItsOrder) {
    // The text is no placeholder, so the status alone has to give no_speech.
    const std::unique_ptr<Message> noSpeech = receiptLineNote(u"anything"_s);
    noSpeech->setTranscriptionStatus(MessageTranscriptionStatus::noSpeech);
    EXPECT_EQ(receiptOutcomeOf(*noSpeech), u"no_speech"_s);

    // A normal status whose text is the interface language's placeholder.
    const std::unique_ptr<Message> placeholderText = receiptLineNote(u"[nichts zu hören]"_s);
    EXPECT_EQ(receiptOutcomeOf(*placeholderText, u"[nichts zu hören]"_s), u"no_speech"_s);
    // Against another placeholder the same note counts as speech, with all 17 characters, brackets
    // and blanks included.
    EXPECT_EQ(receiptOutcomeOf(*placeholderText, u"No speech detected"_s), u"committed chars=17"_s);

    // A failure outranks the text, which would otherwise count as 20 committed characters.
    const std::unique_ptr<Message> failedWithDetail = receiptLineNote(u"Transcription failed"_s);
    failedWithDetail->setTranscriptionStatus(MessageTranscriptionStatus::failed);
    // The detail can hold a path, so the line says only that a detail exists.
    failedWithDetail->setTranscriptionFailureDetail(u"decoder said: /home/alice/secret.wav"_s);
    EXPECT_EQ(receiptOutcomeOf(*failedWithDetail), u"error detail=yes"_s);
    EXPECT_FALSE(receiptLineOf(*failedWithDetail).contains(u"secret"_s));

    const std::unique_ptr<Message> failed = receiptLineNote(u"Transcription failed"_s);
    failed->setTranscriptionStatus(MessageTranscriptionStatus::failed);
    // Without a detail the token is left out, not printed as "no".
    EXPECT_EQ(receiptOutcomeOf(*failed), u"error"_s);

    // An import that stopped short has no final transcript yet.
    const std::unique_ptr<Message> interrupted = receiptLineNote(u"partial words"_s);
    AudioImportTransactionReceipt import;
    import.stage = AudioImportStage::recoverableInterrupted;
    interrupted->setAudioImportTransaction(import);
    EXPECT_EQ(receiptOutcomeOf(*interrupted), u"placeholder"_s);
    EXPECT_TRUE(receiptLineOf(*interrupted).contains(u" import_stage=recoverableInterrupted outcome="_s));

    const std::unique_ptr<Message> long_ = receiptLineNote(QString(1234, u'a'));
    EXPECT_EQ(receiptOutcomeOf(*long_), u"committed chars=1234"_s);
    // Characters as a reader counts them: a flag is one.
    const std::unique_ptr<Message> flags = receiptLineNote(u"\U0001F1E9\U0001F1EA ok"_s);
    // The flag is two code points in four UTF-16 units, so QString::size() would be 7. One for the
    // flag and three for " ok" make 4.
    EXPECT_EQ(receiptOutcomeOf(*flags), u"committed chars=4"_s);
}
