/*
 * Checks the text the helper prints for a result. The tests fill result records, turn them into
 * JSON and pass that to HelperOutput with a request made by HelperArguments::parse, so the typed
 * command decides the form of the output just as its flags do. They cover what a stop prints or
 * fails with, and how models are named in the status, in the list and when looked up by name.
 */
#include "cli/HelperOutput.h"

#include "api/protocol/ModelRecords.h"
#include "api/protocol/StatusRecords.h"
#include "cli/HelperFailure.h"
#include "support/PrintTo.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

// A stop prints the transcript it waited for, or its message; a stop that
// waited and came back without a note is a failure with that message, so a
// script never takes "could not be found" for success.
TEST(HelperOutput, failsAStopThatWaitedAndGotNoNote) {
    // withNote decides whether the result carries a note; text is then its transcript, and an
    // empty one makes it a note without speech.
    struct Case {
        const char* name;
        QStringList arguments;
        RecordingOutcome outcome;
        QString message;
        bool withNote;
        QString text;
        // The printed text; none for a failure with the message.
        std::optional<QString> printed;
    };
    const QString lost = u"Recording stopped, but its note could not be found (it may not have been saved)"_s;
    // A failure takes both --wait and a note missing after something was recorded. The same lost
    // message is ordinary output when the command did not wait, and "No recording in progress" is
    // printed even with --wait, since there was no note to lose.
    const Case cases[] = {
        {"waited, transcript", {u"record"_s, u"stop"_s, u"--wait"_s}, RecordingOutcome::stopped,
         u"Recording stopped and transcribed"_s, true, u"Buy milk"_s, u"Buy milk\n"_s},
        {"waited, no speech", {u"record"_s, u"stop"_s, u"--wait"_s}, RecordingOutcome::stopped,
         u"Recording stopped and transcribed"_s, true, QString(), u"Recording stopped and transcribed\n"_s},
        {"waited, no note", {u"record"_s, u"stop"_s, u"--wait"_s}, RecordingOutcome::stopped, lost, false, {},
         std::nullopt},
        {"waited, meeting not saved yet", {u"meeting"_s, u"stop"_s, u"--wait"_s}, RecordingOutcome::alreadyStopping,
         u"Meeting recording stopped, but its note is not in the history yet"_s, false, {}, std::nullopt},
        {"waited, nothing recorded", {u"record"_s, u"stop"_s, u"--wait"_s}, RecordingOutcome::notRecording,
         u"No recording in progress"_s, false, {}, u"No recording in progress\n"_s},
        {"not waiting", {u"record"_s, u"stop"_s}, RecordingOutcome::stopped, lost, false, {}, lost + u'\n'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<HelperRequest> request = HelperArguments::parse(c.arguments, u"/work"_s);
        ASSERT_TRUE(request);
        RecordingControlResult result;
        result.outcome = c.outcome;
        result.message = c.message;
        result.recording = RecordingStatus::inactive();
        if (c.withNote) {
            // Any id will do, as no expected text contains it.
            result.noteId = QUuid::createUuid();
            result.text = c.text;
            result.noteStatus = c.text.isEmpty() ? u"noSpeech"_s : u"normal"_s;
        }
        try {
            const QString printed = HelperOutput::forResult(*request, result.toJson());
            // A row that must fail has no printed text, so any output at all is unequal to it. The
            // catch branch checks the reverse: a row with printed text must not throw.
            EXPECT_EQ(std::optional<QString>(printed), c.printed);
        } catch (const HelperFailure& failure) {
            EXPECT_FALSE(c.printed) << "failed: " << failure.message().toStdString();
            EXPECT_EQ(failure.exit(), HelperExit::apiError);
            EXPECT_EQ(failure.message(), c.message);
        }
    }
}

// A person reads the engines by their names; the protocol's identifiers stay
// in the JSON records and in what "models select" sends.
TEST(HelperOutput, namesTheModelsByTheirDisplayNames) {
    StatusResult status;
    status.appVersion = u"1.0"_s;
    status.appBuild = u"7"_s;
    // The identifier and the display name differ, so the checks below can tell which of the two
    // was printed.
    status.backend = u"appleSpeechTranscriber"_s;
    status.modelDisplayName = u"System speech"_s;
    status.modelLoaded = true;
    const std::optional<HelperRequest> asked = HelperArguments::parse({u"status"_s}, u"/work"_s);
    ASSERT_TRUE(asked);
    const QString printed = HelperOutput::forResult(*asked, status.toJson());
    // The line breaks on both sides pin the whole line, so extra text on it fails.
    EXPECT_TRUE(printed.contains(u"\nModel: System speech, loaded\n"_s)) << printed.toStdString();
    EXPECT_FALSE(printed.contains(u"appleSpeechTranscriber"_s)) << printed.toStdString();
    const std::optional<HelperRequest> asJson = HelperArguments::parse({u"status"_s, u"--json"_s}, u"/work"_s);
    ASSERT_TRUE(asJson);
    EXPECT_TRUE(HelperOutput::forResult(*asJson, status.toJson()).contains(u"\"appleSpeechTranscriber\""_s));

    ModelsListResult models;
    // The entry with both flags false is expected without a star and marked as not installed; the
    // one with both true gets the star and no remark.
    models.models = {{u"qwen3-asr-1.7b-mlx-8bit"_s, u"Qwen3-ASR 1.7B (Beta)"_s, false, false},
                     {u"virevid-small"_s, u"Virevid Small"_s, true, true}};
    const std::optional<HelperRequest> list = HelperArguments::parse({u"models"_s}, u"/work"_s);
    ASSERT_TRUE(list);
    EXPECT_EQ(HelperOutput::forResult(*list, models.toJson()),
              u"  Qwen3-ASR 1.7B (Beta)\t(not installed)\n* Virevid Small\n"_s);

    struct Case {
        QString typed;
        QString sent;
    };
    // A model is found by its identifier or its display name, with letter case ignored in the name
    // and the trailing "(Beta)" optional. "Virevid" is only the beginning of a name, so it comes
    // back as typed and is not completed to the one model it might mean.
    const Case cases[] = {
        {u"Virevid Small"_s, u"virevid-small"_s},
        {u"virevid small"_s, u"virevid-small"_s},
        {u"virevid-small"_s, u"virevid-small"_s},
        {u"Qwen3-ASR 1.7B"_s, u"qwen3-asr-1.7b-mlx-8bit"_s},
        {u"qwen3-asr 1.7b (beta)"_s, u"qwen3-asr-1.7b-mlx-8bit"_s},
        {u"Virevid"_s, u"Virevid"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(HelperOutput::modelIdFor(models.toJson(), c.typed), c.sent);
    }
}
