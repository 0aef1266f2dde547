/*
 * Checks the two errors of the dispatch code as values: when they are equal, which text the user
 * reads, and which code and detail go to the log. The gate error carries an operation and a number
 * of seconds; the watchdog error carries nothing, so two of them are equal.
 */
#include "recognition/dispatch/TranscriptionOperationGateError.h"

#include "recognition/dispatch/TranscriptionBackendWatchdogError.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(TranscriptionOperationGateError, equalsOnlyWithTheSameOperationAndSeconds) {
    using Op = TranscriptionGateOperation;
    const auto error = TranscriptionOperationGateError::waitTimedOut(Op::modelSwitch, 30);
    EXPECT_EQ(error, TranscriptionOperationGateError::waitTimedOut(Op::modelSwitch, 30));
    // The seconds are compared with their fraction, so 30 and 30.5 are different errors.
    EXPECT_FALSE(error == TranscriptionOperationGateError::waitTimedOut(Op::modelSwitch, 30.5));
    EXPECT_FALSE(error == TranscriptionOperationGateError::waitTimedOut(Op::meetingChunk, 30));
    EXPECT_EQ(error.operation(), Op::modelSwitch);
    EXPECT_EQ(error.seconds(), 30);
}

// The user sees one sentence whatever waited and for how long; the log
// detail keeps both for the support log.
TEST(TranscriptionOperationGateError, userTextNamesNeitherTheOperationNorTheWait) {
    const auto error = TranscriptionOperationGateError::waitTimedOut(TranscriptionGateOperation::voiceTyping, 10);
    EXPECT_EQ(error.userText(), u"Another model operation held the transcription gate for too long"_s);
    // The two errors differ in both operation and seconds, so any trace of either in the sentence
    // would show here.
    EXPECT_EQ(error.userText(),
              TranscriptionOperationGateError::waitTimedOut(TranscriptionGateOperation::fileTranscription, 300)
                  .userText());
    EXPECT_EQ(error.code(), u"transcription_gate_wait_timeout"_s);
    EXPECT_TRUE(error.logDetail().contains(u"operation=voice-typing"_s));
    EXPECT_TRUE(error.logDetail().contains(u"seconds=10"_s));
}

TEST(TranscriptionBackendWatchdogError, isOneValueWithItsOwnText) {
    const auto a = TranscriptionBackendWatchdogError::noProgressTimeout();
    const auto b = TranscriptionBackendWatchdogError::noProgressTimeout();
    EXPECT_EQ(a, b);
    // Equal values must hash alike under one seed, or a QHash would not find them.
    EXPECT_EQ(qHash(a, 3), qHash(b, 3));
    EXPECT_EQ(a.userText(), u"Transcription backend stopped making progress and was cancelled"_s);
    EXPECT_EQ(a.code(), u"transcription_backend_no_progress_timeout"_s);
}
