/*
 * Runs the diarization client against real child processes: shell scripts that play the helper by
 * swallowing the exact bytes of a request and then printing ready-made answer frames. loads() and
 * readsADiarization() script the two requests, and each test appends what the helper does next.
 * The byte counts are computed from kOptions and kDiarizedSamples, so the tests must send exactly
 * those. Lists of child processes taken before and after show whether a helper was left behind.
 */
#include "runtimes/onnxspeech/client/LocalSpeakerDiarizationRunner.h"

#include "core/CancelledError.h"
#include "runtimes/onnxspeech/SpeechRunnerChildren.h"
#include "runtimes/onnxspeech/SpeechRunnerTestSupport.h"
#include "runtimes/onnxspeech/client/SpeechRunnerProtocol.h"
#include "runtimes/onnxspeech/client/UnavailableSpeechRunner.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Kind = SpeechRunnerFailure::Kind;

// Shared by the script's byte count and the request in diarizeSilence(). If the two differed, head
// would wait for bytes that never come, or leave some unread for the next command.
constexpr qint64 kDiarizedSamples = 16000;

// A frame as the shell's printf writes it.
QByteArray printed(SpeechRunnerFrameKind kind, const QByteArray& payload = {}) {
    QByteArray escaped = "printf '";
    // Each byte becomes a backslash and exactly three octal digits. Without the padding a digit
    // that follows could be read as part of the escape: byte 10 is written \012, and '{' is \173.
    // With no byte written raw, a quote in the payload cannot end the shell string.
    for (const char byte : speechRunnerFrameHeader(kind, quint32(payload.size())) + payload)
        escaped += '\\' + QByteArray::number(uchar(byte), 8).rightJustified(3, '0');
    return escaped + "'; ";
}

// The scripts never open these paths. They matter only for their length, which goes into the
// payload size that loads() tells head to read.
const SpeakerDiarizationLoadOptions kOptions = [] {
    SpeakerDiarizationLoadOptions options;
    options.segmentationModel = u"/nowhere/segmentation.onnx"_s;
    options.embeddingModel = u"/nowhere/embedding.onnx"_s;
    return options;
}();

// The script reads what the program sends for a load before it answers
// that the models are loaded, as the runner does.
QByteArray loads() {
    // One frame header and the options payload. head returns only when that many bytes have come,
    // so the loaded frame cannot be printed before the load was sent.
    const qint64 bytes = kSpeechRunnerFrameHeaderBytes + speakerDiarizationOptionsPayload(kOptions).size();
    return "head -c " + QByteArray::number(bytes) + " >/dev/null; " + printed(SpeechRunnerFrameKind::loaded);
}

// The same for one diarization of kDiarizedSamples samples.
QByteArray readsADiarization() {
    // Two frame headers, the request payload and the raw samples, which at 4 bytes a float make
    // 16000 * 4 = 64000 bytes.
    const qint64 bytes = kSpeechRunnerFrameHeaderBytes * 2 +
                         speakerDiarizationRequestPayload({kDiarizedSamples, std::nullopt}).size() +
                         kDiarizedSamples * qint64(sizeof(float));
    return "head -c " + QByteArray::number(bytes) + " >/dev/null; ";
}

// The samples are pulled through a callback that fills as many as it is asked for, so it works
// with any piece size. The speaker count stays nullopt because readsADiarization() sizes the
// request for that; a script built with it fits no other request.
SpeakerDiarizationAnswer diarizeSilence(LoadedSpeakerDiarizationModel& model,
                                        const std::function<void(double)>& progress = {},
                                        std::stop_token stop = {}) {
    return model.diarize(
        kDiarizedSamples, [](qint64, qint64 count, float* destination) { std::fill_n(destination, count, 0.0f); },
        std::nullopt, progress, std::move(stop));
}

}  // namespace

TEST(UnavailableSpeakerDiarizationRunner, refusesEveryLoad) {
    UnavailableSpeakerDiarizationRunner runner;
    EXPECT_FALSE(runner.isAvailable());
    const std::optional<SpeechRunnerFailure> failure =
        speechRunnerFailureOf([&] { runner.loadSpeakerDiarization(kOptions); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind(), Kind::unavailable);
}

TEST(LocalSpeakerDiarizationRunner, isUnavailableWhenTheHelperCannotStart) {
    // The folder stays empty, so the path below names no program.
    const TempDir folder;
    LocalSpeakerDiarizationRunner runner(folder.file(u"murmurscribe-speech-runner"_s));
    // Availability does not depend on the program being there; that it is missing shows only when
    // a load tries to start it.
    EXPECT_TRUE(runner.isAvailable());
    const std::optional<SpeechRunnerFailure> failure =
        speechRunnerFailureOf([&] { runner.loadSpeakerDiarization(kOptions); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind(), Kind::unavailable);
}

// However a helper that loaded the models fails a diarization, the run ends
// in one failure of its kind, and nothing of the helper is left running or
// unreaped. Only the runner's own failure answer leaves the model usable.
TEST(LocalSpeakerDiarizationRunner, turnsEachWayAHelperFailsADiarizationIntoItsFailure) {
    const TempDir folder;
    const QByteArray loaded = loads();
    // The script covers the helper's whole life, from the load on. The last field says whether the
    // model must still be usable after the failure.
    struct Case {
        QString name;
        QByteArray script;
        Kind kind;
        QString code;
        bool alive;
    };
    // The "exits" helper reads just 20 bytes of the request, so it is gone while samples may still
    // be on their way to it. In the other scripts exec puts sleep or cat in the place of the
    // shell, so ending the helper's process leaves no child of its own behind. The cat keeps
    // reading until its input closes, which means that those failures must come from the frame
    // that was sent and not from an exit.
    const Case cases[] = {
        {u"exits"_s, loaded + "head -c 20 >/dev/null; exit 0", Kind::runnerDied, u"runner_died"_s, false},
        {u"crashes"_s, loaded + readsADiarization() + "kill -SEGV $$", Kind::runnerDied, u"runner_died"_s, false},
        {u"hangs"_s, loaded + readsADiarization() + "exec sleep 600", Kind::timedOut, u"runner_timed_out"_s, false},
        {u"answers-out-of-turn"_s,
         loaded + readsADiarization() + printed(SpeechRunnerFrameKind::result, "{}") + "exec cat >/dev/null",
         Kind::runnerDied, u"runner_answer_unreadable"_s, false},
        {u"reports-beyond-the-end"_s,
         loaded + readsADiarization() + printed(SpeechRunnerFrameKind::progress, R"({"fraction":2})") +
             "exec cat >/dev/null",
         Kind::runnerDied, u"runner_answer_unreadable"_s, false},
        {u"fails"_s,
         loaded + readsADiarization() +
             printed(SpeechRunnerFrameKind::failed, failedAnswerPayload({u"library_exception"_s, u"it threw"_s})) +
             "exec cat >/dev/null",
         Kind::transcriptionFailed, u"library_exception"_s, true},
    };
    // The test process may have other children already, so later lists are compared with this one
    // and not with an empty list.
    const QList<pid_t> before = childProcesses();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        SpeechRunnerBounds bounds;
        // Short only for the hanging helper, which never answers.
        if (c.kind == Kind::timedOut) {
            // With the share per second of audio at 0, the bound stays at 500 ms whatever the
            // length of the audio.
            bounds.transcription = std::chrono::milliseconds(500);
            bounds.transcriptionPerAudioSecond = 0;
        }
        LocalSpeakerDiarizationRunner runner(writeFakeSpeechRunner(folder.file(c.name), c.script), bounds);
        std::unique_ptr<LoadedSpeakerDiarizationModel> model = runner.loadSpeakerDiarization(kOptions);
        const std::optional<SpeechRunnerFailure> failure = speechRunnerFailureOf([&] { diarizeSilence(*model); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->kind(), c.kind);
        EXPECT_EQ(failure->code(), c.code);
        EXPECT_FALSE(failure->userText().isEmpty());
        EXPECT_EQ(model->isAlive(), c.alive);
        // The model has to go before the comparison: in the "fails" case its helper is still alive
        // and would show up as an extra child.
        model.reset();
        EXPECT_EQ(childProcesses(), before);
    }
}

// The runner's progress reaches the caller on its thread before the answer;
// a stop the caller asks for in its progress ends the run as cancelled,
// whatever the runner had sent after it.
TEST(LocalSpeakerDiarizationRunner, passesOnProgressAndEndsAtAStop) {
    const TempDir folder;
    SpeakerDiarizationAnswer answer;
    // These times, like the fractions 0.25 and 1.0 below, have exact binary values, so they can be
    // compared for equality after the trip through the frames.
    answer.automatic = {{{0.5f, 0.75f, 0}}, 1};
    // Serves both halves of the test, since each load starts the script afresh. All the frames are
    // printed at once, without waiting for the caller.
    const QByteArray script = loads() + readsADiarization() +
                              printed(SpeechRunnerFrameKind::progress, progressPayload(0.25)) +
                              printed(SpeechRunnerFrameKind::progress, progressPayload(1.0)) +
                              printed(SpeechRunnerFrameKind::diarization, speakerDiarizationAnswerPayload(answer)) +
                              "exec cat >/dev/null";
    LocalSpeakerDiarizationRunner runner(writeFakeSpeechRunner(folder.file(u"answers"_s), script));
    const QList<pid_t> before = childProcesses();

    std::vector<double> reported;
    // The loaded model is a temporary that is destroyed once this comparison is done, so it is
    // gone before the second load.
    EXPECT_EQ(diarizeSilence(*runner.loadSpeakerDiarization(kOptions),
                             [&](double fraction) { reported.push_back(fraction); }),
              answer);
    EXPECT_EQ(reported, (std::vector<double>{0.25, 1.0}));

    std::unique_ptr<LoadedSpeakerDiarizationModel> model = runner.loadSpeakerDiarization(kOptions);
    std::stop_source stop;
    reported.clear();
    EXPECT_THROW(diarizeSilence(
                     *model,
                     [&](double fraction) {
                         reported.push_back(fraction);
                         // Asked for from inside the first progress report, while the report of
                         // 1.0 and the answer need nothing more from the caller to arrive.
                         stop.request_stop();
                     },
                     stop.get_token()),
                 CancelledError);
    EXPECT_EQ(reported, std::vector<double>{0.25});
    // The model object is still held here, so it is the cancelled run itself that must have ended
    // and reaped the helper.
    EXPECT_FALSE(model->isAlive());
    EXPECT_EQ(childProcesses(), before);
}

// Input the library cannot take is refused before the runner hears of it,
// and the runner serves on.
TEST(LocalSpeakerDiarizationRunner, refusesInputTheLibraryCannotTake) {
    const TempDir folder;
    // After the load this helper only swallows input, so a request that got through to it would
    // never be answered.
    LocalSpeakerDiarizationRunner runner(
        writeFakeSpeechRunner(folder.file(u"loads"_s), loads() + "exec cat >/dev/null"));
    const std::unique_ptr<LoadedSpeakerDiarizationModel> model = runner.loadSpeakerDiarization(kOptions);
    bool read = false;
    // Notes whether the samples were asked for at all; a refusal has to come before that.
    const auto readNothing = [&](qint64, qint64, float*) { read = true; };
    struct Case {
        qint64 samples;
        std::optional<int> count;
    };
    // Each case has one bad value. 1 << 31 is 2147483648, one more than a signed 32-bit integer
    // holds, and a negative length is refused too. A speaker count, where given, must be at least
    // 1, so 0 and -1 are refused, while nullopt is accepted elsewhere in these tests.
    for (const Case& c : {Case{qint64(1) << 31, std::nullopt}, Case{-1, std::nullopt}, Case{16000, 0},
                          Case{16000, -1}}) {
        SCOPED_TRACE(c.samples);
        const std::optional<SpeechRunnerFailure> failure =
            speechRunnerFailureOf([&] { model->diarize(c.samples, readNothing, c.count, {}, {}); });
        ASSERT_TRUE(failure.has_value());
        EXPECT_EQ(failure->kind(), Kind::transcriptionFailed);
        EXPECT_EQ(failure->code(), u"input_rejected"_s);
        // The one model serves all the cases, so a refusal that ended the helper would also spoil
        // the cases after it.
        EXPECT_TRUE(model->isAlive());
    }
    EXPECT_FALSE(read);
}
