/*
 * Checks how a load ends when the helper program gives no proper answer, or cannot be started at
 * all. The helpers are small shell scripts that fail before they send a valid frame. loadFailure()
 * turns the thrown failure into a value, so that the tests can compare its kind, code and log
 * detail.
 */
#include "runtimes/onnxspeech/client/LocalSpeechRunner.h"

#include "runtimes/onnxspeech/SpeechRunnerChildren.h"
#include "runtimes/onnxspeech/SpeechRunnerTestSupport.h"
#include "runtimes/onnxspeech/client/UnavailableSpeechRunner.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Kind = SpeechRunnerFailure::Kind;

// Gives nullopt when the load went through. Only a SpeechRunnerFailure is caught, so an exception
// of another type escapes and fails the test.
std::optional<SpeechRunnerFailure> loadFailure(SpeechRunner& runner) {
    SenseVoiceOnnxOptions options;
    options.modelFile = u"/nowhere/model.int8.onnx"_s;
    options.tokensFile = u"/nowhere/tokens.txt"_s;
    try {
        runner.loadSenseVoice(options);
    } catch (const SpeechRunnerFailure& failure) {
        return failure;
    }
    return std::nullopt;
}

}  // namespace

TEST(UnavailableSpeechRunner, refusesEveryLoad) {
    UnavailableSpeechRunner runner;
    EXPECT_FALSE(runner.isAvailable());
    const std::optional<SpeechRunnerFailure> failure = loadFailure(runner);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind(), Kind::unavailable);
    try {
        // loadFailure() tries only the SenseVoice load, so this one is tried by hand. The line
        // after the call is reached only if nothing was thrown.
        runner.loadQwen3Asr({});
        ADD_FAILURE() << "a model was loaded";
    } catch (const SpeechRunnerFailure& error) {
        EXPECT_EQ(error.kind(), Kind::unavailable);
    }
}

// However the helper program fails to answer a load, the load ends in one
// failure of its kind, the program's side goes on, and nothing of the helper
// is left running or unreaped.
TEST(LocalSpeechRunner, turnsEachWayAHelperFailsIntoItsLoadFailure) {
    const TempDir folder;
    struct Case {
        QString name;
        QByteArray script;
        Kind kind;
        QString code;
    };
    // "babbles" stays alive after its text, so the failure must come from the bytes it sent.
    // "closes-and-lingers" shuts its input and output but goes on running: the closed output has
    // to end the load as an exit, before the time bound would report a timeout.
    const Case cases[] = {
        {u"exits"_s, "exit 255", Kind::loadFailed, u"runner_exited"_s},
        {u"crashes"_s, "kill -SEGV $$", Kind::loadCrashed, u"runner_crashed"_s},
        {u"hangs"_s, "exec sleep 600", Kind::timedOut, u"runner_timed_out"_s},
        {u"babbles"_s, "printf 'not a frame!'; exec sleep 600", Kind::loadFailed, u"runner_answer_unreadable"_s},
        {u"closes-and-lingers"_s, "exec sleep 600 <&- >&-", Kind::loadFailed, u"runner_exited"_s},
    };
    const QList<pid_t> before = childProcesses();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        SpeechRunnerBounds bounds;
        // Only the hanging helper meets it, and it never answers.
        bounds.load = std::chrono::milliseconds(500);
        LocalSpeechRunner runner(writeFakeSpeechRunner(folder.file(c.name), c.script), bounds);
        EXPECT_TRUE(runner.isAvailable());
        const std::optional<SpeechRunnerFailure> failure = loadFailure(runner);
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->kind(), c.kind);
        EXPECT_EQ(failure->code(), c.code);
        EXPECT_FALSE(failure->userText().isEmpty());
        // No model came out of the load, so there is nothing for the test to release, and the
        // failing load must have reaped the helper itself.
        EXPECT_EQ(childProcesses(), before);
    }
}

TEST(LocalSpeechRunner, isUnavailableWhenTheHelperCannotStart) {
    const TempDir folder;
    // Set up before the load, so that it catches what the failing start logs.
    const LogCapture log;
    LocalSpeechRunner runner(folder.file(u"murmurscribe-speech-runner"_s));
    const std::optional<SpeechRunnerFailure> failure = loadFailure(runner);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind(), Kind::unavailable);
    EXPECT_TRUE(failure->logDetail().contains(u"ENOENT"_s)) << failure->logDetail().toStdString();
    // The error name is kept in the failure's detail, but no log line may contain the path of the
    // folder.
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(folder.path())) << line.toStdString();
}
