// The generated ONNX speech models as the program hears them: each load
// starts the real speech runner, which runs the real library, and the
// program's side stays up whatever the library does to the runner.

#include "runtimes/onnxspeech/client/LocalSpeechRunner.h"

#include "runtimes/onnxspeech/SpeechRunnerChildren.h"
#include "runtimes/onnxspeech/SpeechRunnerTestSupport.h"
#include "support/OnnxSpeechTestModels.h"
#include "support/HangBound.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Kind = SpeechRunnerFailure::Kind;

const QString kModels = QStringLiteral(MURMUR_ONNX_SPEECH_TEST_MODELS);
const QString kRunner = QStringLiteral(MURMUR_SPEECH_RUNNER);

SenseVoiceOnnxOptions senseVoiceFolder(const QString& folder, const QString& modelFile = u"model.int8.onnx"_s,
                                       const QString& language = u"auto"_s) {
    SenseVoiceOnnxOptions options;
    options.modelFile = folder + u'/' + modelFile;
    options.tokensFile = folder + u"/tokens.txt"_s;
    options.language = language;
    return options;
}

Qwen3AsrOnnxOptions qwen3AsrFolder(const QString& folder) {
    Qwen3AsrOnnxOptions options;
    options.convFrontEndFile = folder + u"/conv_frontend.onnx"_s;
    options.encoderFile = folder + u"/encoder.int8.onnx"_s;
    options.decoderFile = folder + u"/decoder.int8.onnx"_s;
    options.tokenizerFolder = folder + u"/tokenizer"_s;
    return options;
}

// The one runner this test process has running; none when there is not
// exactly one.
pid_t onlyRunner() {
    const QList<pid_t> children = childProcesses();
    return children.size() == 1 ? children.first() : 0;
}

class LocalSpeechRunnerModels : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_NOTHING_MISSING(missingOnnxSpeechTestModels(kModels));
        m_fixture = onnxSpeechTestFixture(kModels);
        ASSERT_FALSE(m_fixture.empty());
        ASSERT_TRUE(childProcesses().isEmpty()) << "the test starts with a child process of its own";
    }

    void TearDown() override { EXPECT_TRUE(childProcesses().isEmpty()) << "a runner was left behind"; }

    // A good model loads and answers, whatever came before it.
    void expectSenseVoiceAnswers(SpeechRunner& runner) {
        const std::unique_ptr<LoadedSpeechModel> model =
            runner.loadSenseVoice(senseVoiceFolder(kModels + u"/sense-voice"_s));
        EXPECT_EQ(model->transcribe(m_fixture).text, u"hello world"_s);
    }

    std::vector<float> m_fixture;
};

// The tones at 0.5 s and 1.8 s start the words in the model frames of 0.48 s
// and 1.80 s; the int8 file says one text, the float32 file another, and the
// language tag follows the hint.
TEST_F(LocalSpeechRunnerModels, senseVoiceAnswersItsTextTokensTimesAndTags) {
    struct Case {
        QString modelFile;
        QString language;
        QString languageTag;
        QString text;
        QStringList tokens;
    };
    const Case cases[] = {
        {u"model.int8.onnx"_s, u"auto"_s, u"<|en|>"_s, u"hello world"_s, {u" hello"_s, u" world"_s}},
        {u"model.onnx"_s, u"auto"_s, u"<|en|>"_s, u"good morning"_s, {u" good"_s, u" morning"_s}},
        {u"model.int8.onnx"_s, u"zh"_s, u"<|zh|>"_s, u"hello world"_s, {u" hello"_s, u" world"_s}},
        {u"model.int8.onnx"_s, u"ja"_s, u"<|ja|>"_s, u"hello world"_s, {u" hello"_s, u" world"_s}},
    };
    LocalSpeechRunner runner(kRunner);
    for (const Case& c : cases) {
        SCOPED_TRACE((c.modelFile + u' ' + c.language).toStdString());
        const std::unique_ptr<LoadedSpeechModel> model =
            runner.loadSenseVoice(senseVoiceFolder(kModels + u"/sense-voice"_s, c.modelFile, c.language));
        // Twice: a runner answers every window of its model, not just the first.
        for (int run = 0; run < 2; ++run) {
            const OnnxSpeechResult result = model->transcribe(m_fixture);
            EXPECT_EQ(result.text, c.text);
            EXPECT_EQ(result.tokens, c.tokens);
            ASSERT_EQ(result.tokenTimes.size(), 2);
            EXPECT_DOUBLE_EQ(result.tokenTimes.at(0), 0.48);
            EXPECT_DOUBLE_EQ(result.tokenTimes.at(1), 1.80);
            EXPECT_EQ(result.language, c.languageTag);
            EXPECT_EQ(result.emotion, u"<|HAPPY|>"_s);
            EXPECT_EQ(result.event, u"<|Speech|>"_s);
        }
        // Silence is no word at all.
        EXPECT_EQ(model->transcribe(std::vector<float>(16000, 0.0f)).text, QString());
    }
}

// The library keeps what follows the model's <asr_text> marker.
TEST_F(LocalSpeechRunnerModels, qwen3AsrAnswersItsText) {
    LocalSpeechRunner runner(kRunner);
    const std::unique_ptr<LoadedSpeechModel> model = runner.loadQwen3Asr(qwen3AsrFolder(kModels + u"/qwen3-asr"_s));
    const OnnxSpeechResult result = model->transcribe(m_fixture);
    EXPECT_EQ(result.text, u"hello there"_s);
    EXPECT_EQ(result.tokens, (QStringList{u"hello"_s, u" there"_s}));
}

// A window as long as the engine's (30 s) with an answer longer than what the
// library's default total length leaves beside that window's audio: the whole
// answer comes back, the engine's 448 new tokens all having room.
TEST_F(LocalSpeechRunnerModels, qwen3AsrAnswersALongWindowWhole) {
    LocalSpeechRunner runner(kRunner);
    Qwen3AsrOnnxOptions options = qwen3AsrFolder(kModels + u"/qwen3-asr-long-answer"_s);
    options.maxNewTokens = 448;
    const std::unique_ptr<LoadedSpeechModel> model = runner.loadQwen3Asr(options);
    std::vector<float> window = m_fixture;
    window.resize(30 * 16000, 0.0f);
    QStringList words;
    for (int index = 0; index < 200; ++index)
        words.append(u"w%1"_s.arg(index, 3, 10, QChar(u'0')));
    EXPECT_EQ(model->transcribe(window).text, words.join(u' '));
}

// Each damaged folder fails its load in one clear way, whether the library
// ended the runner (missing or foreign metadata), threw through its C
// functions (what is not a whole ONNX file) or refused the folder; features
// of the wrong size load and hear nothing. No failure names a path, and the
// next load of a good model works.
TEST_F(LocalSpeechRunnerModels, eachDamagedFolderEndsInItsLoadFailure) {
    struct Case {
        QString folder;
        QString code;  // empty: the load works and the answer is empty
    };
    const Case cases[] = {
        {u"sense-voice-missing-metadata"_s, u"runner_exited"_s},
        {u"sense-voice-qwen3-encoder"_s, u"runner_exited"_s},
        {u"sense-voice-garbage"_s, u"library_exception"_s},
        {u"sense-voice-truncated"_s, u"library_exception"_s},
        {u"sense-voice-empty"_s, u"library_exception"_s},
        {u"sense-voice-wrong-feature-size"_s, QString()},
        {u"qwen3-asr-sense-voice-encoder"_s, u"runner_exited"_s},
        {u"qwen3-asr-garbage-decoder"_s, u"library_exception"_s},
        {u"qwen3-asr-truncated-decoder"_s, u"library_exception"_s},
        {u"qwen3-asr-empty-conv-frontend"_s, u"library_exception"_s},
        {u"missing-folder"_s, u"model_unusable"_s},
    };
    const LogCapture log;
    LocalSpeechRunner runner(kRunner);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        const QString folder = kModels + u"/damaged/"_s + c.folder;
        std::unique_ptr<LoadedSpeechModel> model;
        const std::optional<SpeechRunnerFailure> failure = speechRunnerFailureOf([&] {
            model = c.folder.startsWith(u"qwen3-asr"_s) ? runner.loadQwen3Asr(qwen3AsrFolder(folder))
                                                         : runner.loadSenseVoice(senseVoiceFolder(folder));
        });
        if (c.code.isEmpty()) {
            ASSERT_FALSE(failure.has_value()) << failure->logDetail().toStdString();
            const OnnxSpeechResult result = model->transcribe(m_fixture);
            EXPECT_EQ(result.text, QString());
            EXPECT_TRUE(result.tokens.isEmpty());
        } else {
            ASSERT_TRUE(failure.has_value());
            EXPECT_EQ(failure->kind(), Kind::loadFailed) << failure->logDetail().toStdString();
            EXPECT_EQ(failure->code(), c.code) << failure->logDetail().toStdString();
            EXPECT_FALSE(failure->logDetail().contains(kModels)) << failure->logDetail().toStdString();
        }
        model.reset();
        expectSenseVoiceAnswers(runner);
    }
    for (const QString& line : log.lines())
        EXPECT_FALSE(line.contains(kModels)) << line.toStdString();
}

// The library names the model's paths on the runner's stderr; none of it
// reaches the program's stderr or its log.
TEST_F(LocalSpeechRunnerModels, keepsTheLibrarysStderrOutOfTheProgramsOutput) {
    const TempDir folder;
    const QString marker = u"private-folder-7f3a91"_s;
    ASSERT_TRUE(QDir(folder.path()).mkdir(marker));
    const QString missing = folder.file(marker);
    const QString captured = folder.file(u"stderr.txt"_s);
    const int capture = ::open(QFile::encodeName(captured).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(capture, 0);
    const int savedStderr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    ASSERT_GE(savedStderr, 0);
    ASSERT_GE(::dup2(capture, STDERR_FILENO), 0);
    const LogCapture log;
    LocalSpeechRunner runner(kRunner);
    const std::optional<SpeechRunnerFailure> failure =
        speechRunnerFailureOf([&] { runner.loadSenseVoice(senseVoiceFolder(missing)); });
    ::dup2(savedStderr, STDERR_FILENO);
    ::close(savedStderr);
    ::close(capture);

    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind(), Kind::loadFailed);
    QFile written(captured);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_FALSE(written.readAll().contains(marker.toUtf8()));
    bool counted = false;
    for (const QString& line : log.lines()) {
        EXPECT_FALSE(line.contains(marker)) << line.toStdString();
        counted = counted || (line.contains(u"stderrBytes="_s) && !line.contains(u"stderrBytes=0 "_s));
    }
    EXPECT_TRUE(counted) << "the load failure's line counts what the library wrote";
}

// A runner killed during a transcription fails that run only; the model is
// gone with it and the next load starts a new runner.
TEST_F(LocalSpeechRunnerModels, aRunnerKilledDuringATranscriptionFailsThatRunOnly) {
    LocalSpeechRunner runner(kRunner);
    std::unique_ptr<LoadedSpeechModel> model = runner.loadSenseVoice(senseVoiceFolder(kModels + u"/sense-voice"_s));
    const pid_t pid = onlyRunner();
    ASSERT_GT(pid, 0);
    // Stopped, it cannot answer before it is killed, wherever the request is.
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    std::optional<SpeechRunnerFailure> failure;
    std::thread transcription([&] { failure = speechRunnerFailureOf([&] { model->transcribe(m_fixture); }); });
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    transcription.join();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind(), Kind::runnerDied);
    EXPECT_TRUE(childProcesses().isEmpty());
    const std::optional<SpeechRunnerFailure> again = speechRunnerFailureOf([&] { model->transcribe(m_fixture); });
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->kind(), Kind::runnerDied);
    model.reset();
    expectSenseVoiceAnswers(runner);
}

// A runner that stops answering is killed at its bound and the call fails
// as timed out; the bound here is short since the runner cannot answer.
TEST_F(LocalSpeechRunnerModels, aHungRunnerTimesOutAndIsKilled) {
    SpeechRunnerBounds bounds;
    bounds.transcription = std::chrono::milliseconds(300);
    bounds.transcriptionPerAudioSecond = 0;
    LocalSpeechRunner runner(kRunner, bounds);
    std::unique_ptr<LoadedSpeechModel> model = runner.loadSenseVoice(senseVoiceFolder(kModels + u"/sense-voice"_s));
    const pid_t pid = onlyRunner();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGSTOP), 0);
    const std::optional<SpeechRunnerFailure> failure = speechRunnerFailureOf([&] { model->transcribe(m_fixture); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->kind(), Kind::timedOut);
    EXPECT_TRUE(childProcesses().isEmpty()) << "the hung runner was killed and reaped";
    model.reset();
    expectSenseVoiceAnswers(runner);
}

// A runner dies with the program that started it, even one too busy (here:
// stopped) to notice that its stdin closed.
TEST_F(LocalSpeechRunnerModels, aRunnerDiesWithTheProgram) {
    QProcess holder;
    holder.start(QStringLiteral(MURMUR_SPEECH_RUNNER_HOLDER), {kRunner, kModels + u"/sense-voice"_s});
    ASSERT_TRUE(holder.waitForStarted(kHangBoundMs));
    QByteArray said;
    while (!said.contains("ready\n") && holder.waitForReadyRead(kHangBoundMs))
        said += holder.readAllStandardOutput();
    ASSERT_TRUE(said.contains("ready\n")) << said.toStdString();
    const QList<pid_t> runners = childProcessesOf(pid_t(holder.processId()));
    ASSERT_EQ(runners.size(), 1);
    const int runner = int(::syscall(SYS_pidfd_open, runners.first(), 0));
    ASSERT_GE(runner, 0);
    ASSERT_EQ(::kill(runners.first(), SIGSTOP), 0);
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(kHangBoundMs));
    pollfd ended{runner, POLLIN, 0};
    EXPECT_EQ(::poll(&ended, 1, kHangBoundMs), 1) << "the runner outlived the program";
    ::close(runner);
    if (ended.revents == 0)
        ::kill(runners.first(), SIGKILL);
}

// The engines load on worker threads that come and go; a runner must not
// die with the thread that loaded its model.
TEST_F(LocalSpeechRunnerModels, aModelOutlivesTheThreadThatLoadedIt) {
    LocalSpeechRunner runner(kRunner);
    std::unique_ptr<LoadedSpeechModel> model;
    std::thread([&] { model = runner.loadSenseVoice(senseVoiceFolder(kModels + u"/sense-voice"_s)); }).join();
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->transcribe(m_fixture).text, u"hello world"_s);
}

// Loads from several threads at once, each unloaded again, leave no
// process and no descriptor behind.
TEST_F(LocalSpeechRunnerModels, manyLoadsAndUnloadsLeaveNothingBehind) {
    LocalSpeechRunner runner(kRunner);
    // The first load's one-off allocations (the start thread) come before the count.
    expectSenseVoiceAnswers(runner);
    const int descriptors = openDescriptorCount();
    std::vector<std::thread> threads;
    std::atomic<int> answered = 0;
    for (int thread = 0; thread < 4; ++thread) {
        threads.emplace_back([&] {
            for (int load = 0; load < 5; ++load) {
                speechRunnerFailureOf([&] {
                    std::unique_ptr<LoadedSpeechModel> model =
                        runner.loadSenseVoice(senseVoiceFolder(kModels + u"/sense-voice"_s));
                    answered += model->transcribe(m_fixture).text == u"hello world"_s ? 1 : 0;
                });
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(answered, 20);
    EXPECT_TRUE(childProcesses().isEmpty());
    EXPECT_EQ(openDescriptorCount(), descriptors);
}

}  // namespace
