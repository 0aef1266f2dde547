/*
 * Checks the table that gives each gate operation its raw text and wait time-out, and the way back
 * from the raw text. The cases stand in the order of allTranscriptionGateOperations(), which two
 * tests compare by position, so a new kind needs its entry at the same place in both lists.
 */
#include "recognition/dispatch/TranscriptionGateOperation.h"

#include "recognition/dispatch/DispatchPrinters.h"
#include "support/PrintTo.h"

#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// Every kind carries its log name and the wait its callers pass; the two go
// together so that a reordered table cannot give one kind another's wait.
TEST(TranscriptionGateOperation, eachKindCarriesItsRawTextAndWaitTimeout) {
    struct Case {
        TranscriptionGateOperation operation;
        QString raw;
        double waitSeconds;
    };
    const Case cases[] = {
        {TranscriptionGateOperation::modelSwitch, u"model-switch"_s, 30},
        {TranscriptionGateOperation::fileTranscription, u"file-transcription"_s, 300},
        {TranscriptionGateOperation::recordingTranscription, u"recording-transcription"_s, 120},
        {TranscriptionGateOperation::voiceTyping, u"voice-typing"_s, 10},
        {TranscriptionGateOperation::meetingChunk, u"meeting-chunk"_s, 30},
        {TranscriptionGateOperation::timestampRecovery, u"timestamp-recovery"_s, 60},
        {TranscriptionGateOperation::speakerDiarization, u"speaker-diarization"_s, 120},
    };
    // Collects the kinds as the rows name them; the comparison after the loop then fails if a kind
    // is missing here or stands in another place.
    std::vector<TranscriptionGateOperation> declared;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.toStdString());
        declared.push_back(c.operation);
        EXPECT_EQ(transcriptionGateOperationRawText(c.operation), c.raw);
        EXPECT_EQ(transcriptionGateWaitTimeoutSeconds(c.operation), c.waitSeconds);
        EXPECT_EQ(transcriptionGateOperationFromRaw(c.raw), c.operation);
        // A kind hashes as its raw text does. Both calls pass the same seed, because another seed
        // may give another hash.
        EXPECT_EQ(qHash(c.operation, 7), qHash(c.raw, 7));
    }
    EXPECT_EQ(allTranscriptionGateOperations(), declared);
    EXPECT_EQ(transcriptionGateOperationRawText(TranscriptionGateOperation::modelSwitch).size(), 12);
    EXPECT_EQ(transcriptionGateOperationRawText(TranscriptionGateOperation::voiceTyping).size(), 12);
    EXPECT_EQ(transcriptionGateOperationRawText(TranscriptionGateOperation::meetingChunk).size(), 13);
}

TEST(TranscriptionGateOperation, rawTextsAreTheHyphenatedLowerCaseCaseNames) {
    const QStringList caseNames{u"modelSwitch"_s,       u"fileTranscription"_s, u"recordingTranscription"_s,
                                u"voiceTyping"_s,       u"meetingChunk"_s,      u"timestampRecovery"_s,
                                u"speakerDiarization"_s};
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(static_cast<qsizetype>(allTranscriptionGateOperations().size()), caseNames.size());
    for (qsizetype i = 0; i < caseNames.size(); ++i) {
        QString hyphenated;
        // Each capital becomes a hyphen and its small letter: "modelSwitch" gives "model-switch".
        for (const QChar c : caseNames.at(i))
            hyphenated += c.isUpper() ? u"-"_s + c.toLower() : QString(c);
        EXPECT_EQ(transcriptionGateOperationRawText(allTranscriptionGateOperations().at(i)), hyphenated);
    }
}

TEST(TranscriptionGateOperation, decodesOnlyExactRawTexts) {
    // The near misses are the case name itself, a capital, a trailing blank and an underscore;
    // decoding neither trims nor folds case.
    const QStringView refused[] = {u"voiceTyping", u"Voice-typing", u"voice-typing ", u"voice_typing", u""};
    for (const QStringView raw : refused) {
        SCOPED_TRACE(raw.toString().toStdString());
        EXPECT_EQ(transcriptionGateOperationFromRaw(raw), std::nullopt);
    }
}
