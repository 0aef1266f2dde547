/*
 * Pins the stored text of four enumerations, since records written earlier must still decode. Each
 * test hands a table to expectRawTexts(), which checks the list of all cases, the writing and the
 * reading against it, and then gives near misses to expectRejected(). The reading functions return
 * an optional that is empty for unknown text, so no case serves as a silent fallback.
 */
#include "library/record/MessageSourceType.h"
#include "library/status/MessageTranscriptionStatus.h"
#include "library/record/TranscriptAudioRemovalReason.h"
#include "library/record/VideoImportRecoveryState.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// One row of a table. The view may be kept without a copy because the tables fill it from string
// literals, which live as long as the program.
template <typename Enum>
struct RawCase {
    Enum value;
    QStringView raw;
};

// Every case is written as its raw text and read back from exactly that text;
// the table also pins the declaration order.
template <typename Enum, std::size_t N, typename RawText, typename FromRaw>
void expectRawTexts(const RawCase<Enum> (&cases)[N], const std::vector<Enum>& all, RawText rawText,
                    FromRaw fromRaw) {
    // Must stop the helper on a mismatch, because the loop indexes the list up to N and would read
    // past the end of a shorter one. A new enumerator in the list without a row in the table fails
    // here.
    ASSERT_EQ(all.size(), N);
    for (std::size_t i = 0; i < N; ++i) {
        SCOPED_TRACE(cases[i].raw.toString().toStdString());
        EXPECT_EQ(all[i], cases[i].value);
        EXPECT_EQ(rawText(cases[i].value), cases[i].raw.toString());
        // Compares an optional with a plain value, so an empty result counts as a failure too.
        EXPECT_EQ(fromRaw(cases[i].raw), cases[i].value);
    }
}

// Expects an empty optional for each text; the trace names the text that was wrongly accepted.
template <typename FromRaw>
void expectRejected(std::initializer_list<QStringView> texts, FromRaw fromRaw) {
    for (const QStringView raw : texts) {
        SCOPED_TRACE(raw.toString().toStdString());
        EXPECT_FALSE(fromRaw(raw).has_value());
    }
}

} // namespace

TEST(MessageSourceType, storesEachCaseUnderItsRawTextAndAudioFolder) {
    const RawCase<MessageSourceType> cases[] = {
        {MessageSourceType::fnQuick, u"fn_quick"},
        {MessageSourceType::recorded, u"recorded"},
        {MessageSourceType::imported, u"imported"},
        {MessageSourceType::meeting, u"meeting"},
    };
    expectRawTexts(cases, allMessageSourceTypes(), messageSourceTypeRawText, messageSourceTypeFromRaw);

    // The folder can't be derived from the raw text: fn_quick becomes Quick, and meeting becomes
    // the plural Meetings.
    EXPECT_EQ(messageSourceTypeAudioSubfolder(MessageSourceType::fnQuick), u"Quick"_s);
    EXPECT_EQ(messageSourceTypeAudioSubfolder(MessageSourceType::recorded), u"Recorded"_s);
    EXPECT_EQ(messageSourceTypeAudioSubfolder(MessageSourceType::imported), u"Imported"_s);
    EXPECT_EQ(messageSourceTypeAudioSubfolder(MessageSourceType::meeting), u"Meetings"_s);
}

TEST(MessageSourceType, decodesOnlyExactRawTexts) {
    // Covers the enumerator's own name, a capital letter, a trailing space, a plural and empty
    // text, so decoding neither trims nor folds case. The folder name "Recorded" is no raw text
    // either.
    expectRejected({u"fnQuick", u"Recorded", u"meeting ", u"meetings", u""}, messageSourceTypeFromRaw);
}

TEST(MessageTranscriptionStatus, storesEachCaseUnderItsRawText) {
    const RawCase<MessageTranscriptionStatus> cases[] = {
        {MessageTranscriptionStatus::normal, u"normal"},
        {MessageTranscriptionStatus::failed, u"failed"},
        {MessageTranscriptionStatus::noSpeech, u"no_speech"},
    };
    expectRawTexts(cases, allMessageTranscriptionStatuses(), messageTranscriptionStatusRawText,
                   messageTranscriptionStatusFromRaw);
    // The stored form is no_speech, so the enumerator's spelling noSpeech must be refused.
    expectRejected({u"noSpeech", u"Failed", u"normal ", u""}, messageTranscriptionStatusFromRaw);
}

TEST(MessageTranscriptionStatus, headlineIsNoneForNormalAndTheEnglishKeyOtherwise) {
    // A normal message yields an empty optional, not an empty string, so callers can tell that
    // there is no headline to show.
    EXPECT_EQ(messageTranscriptionStatusLocalizedHeadline(MessageTranscriptionStatus::normal), std::nullopt);
    EXPECT_EQ(messageTranscriptionStatusLocalizedHeadline(MessageTranscriptionStatus::failed),
              std::optional(u"Transcription failed"_s));
    EXPECT_EQ(messageTranscriptionStatusLocalizedHeadline(MessageTranscriptionStatus::noSpeech),
              std::optional(u"No speech detected"_s));
}

TEST(VideoImportRecoveryState, storesEachCaseUnderItsName) {
    const RawCase<VideoImportRecoveryState> cases[] = {
        {VideoImportRecoveryState::active, u"active"},
        {VideoImportRecoveryState::retryAvailable, u"retryAvailable"},
        {VideoImportRecoveryState::sourceUnavailable, u"sourceUnavailable"},
        {VideoImportRecoveryState::failed, u"failed"},
    };
    expectRawTexts(cases, allVideoImportRecoveryStates(), videoImportRecoveryStateRawText,
                   videoImportRecoveryStateFromRaw);
    // Here the stored text is the camel-case name itself, so the snake-case form is the one
    // refused, the reverse of no_speech above.
    expectRejected({u"retry_available", u"Active", u""}, videoImportRecoveryStateFromRaw);
}

TEST(TranscriptAudioRemovalReason, storesEachCaseUnderItsName) {
    const RawCase<TranscriptAudioRemovalReason> cases[] = {
        {TranscriptAudioRemovalReason::removedByUser, u"removedByUser"},
        {TranscriptAudioRemovalReason::automaticRetention, u"automaticRetention"},
        {TranscriptAudioRemovalReason::legacyPrivacyPreference, u"legacyPrivacyPreference"},
        {TranscriptAudioRemovalReason::voiceTypingCompleted, u"voiceTypingCompleted"},
    };
    expectRawTexts(cases, allTranscriptAudioRemovalReasons(), transcriptAudioRemovalReasonRawText,
                   transcriptAudioRemovalReasonFromRaw);
    // As with the recovery state, only the exact enumerator name decodes; changing its first
    // letter to a capital is enough to fail.
    expectRejected({u"removed_by_user", u"RemovedByUser", u""}, transcriptAudioRemovalReasonFromRaw);
}
