// Recording control end to end on a private PulseAudio daemon: the state
// records through the program's two real recorders (the microphone recorder
// and the capture recorder), over the program's recording services, a real
// library store and the system speech backend on the machine's PocketSphinx
// models. The state's own clock and timers are the fake clock; the
// recorders run on real time. What is asserted is what the user finds: the
// note in the index on disk, its audio file decoded again, the transcript,
// the microphone choice and the record streams left on the server.
#include "state/VirevidState.h"
#include "state/library/LibraryState.h"
#include "support/HangBound.h"

#include "StateHarness.h"
#include "StateSystemSpeech.h"
#include "app/ApplicationRecordingServices.h"
#include "audio/capture/Recorder.h"
#include "audio/decode/AudioFileDecoder.h"
#include "audio/devices/MicrophoneManager.h"
#include "audio/levels/AudioLevelMonitor.h"
#include "audio/permission/MicrophonePermissionCoordinator.h"
#include "audio/recorder/AUHALRecorder.h"
#include "audio/recorder/VoiceTypingRecorderHooks.h"
#include "core/Clock.h"
#include "core/LinuxFileOps.h"
#include "fakes/library/TranscriptStorageFixture.h"
#include "fakes/platform/FakeMicrophoneAuthorization.h"
#include "fakes/platform/FakeSystemSleepEvents.h"
#include "fakes/platform/FakeTemporaryFolders.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/MessageRow.h"
#include "state/library/LibraryContext.h"
#include "state/library/LibraryNeighbours.h"
#include "state/library/StateLibraryLifecycle.h"
#include "library/record/MessageStatus.h"
#include "library/status/StatusTexts.h"
#include "library/storage/markdown/TranscriptMarkdownRequest.h"
#include "platform/media/FfmpegAudioFileWriters.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/pulse/PulseAudioDevices.h"
#include "platform/pulse/PulseAudioInputTap.h"
#include "platform/pulse/PulseAudioRecordStreams.h"
#include "platform/recording/WavRecordingFiles.h"
#include "platform/speech/SpeechFixtures.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/PrivatePulseAudio.h"
#include "support/PulseClientProcess.h"
#include "support/PulsePipeSource.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"
#include "state/recording/RecordingState.h"
#include "state/systemspeech/SystemSpeechState.h"
#ifdef MURMURSCRIBE_HAVE_PARAKEET_LIBRARY
#include "app/ParakeetWeightFileCheck.h"
#include "fakes/platform/FakeMemoryStatus.h"
#include "library/receipts/ASRRouteReceipt.h"
#include "models/CoreMLFallbackRegistry.h"
#include "parakeet-model-gen/ParakeetModelFiles.h"
#include "recognition/parakeet/engine/ParakeetContext.h"
#include "runtimes/parakeet/ParakeetCppModelRuntime.h"
#include "runtimes/parakeet/ParakeetModelFileNames.h"

#include <QRegularExpression>
#endif

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QThreadPool>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <memory>
#include <mutex>
#include <numbers>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Short enough for a fast suite, long enough for PocketSphinx to find words.
const QString kSpeech = u"Hello, this is a short test of the recorder."_s;

// The level of the rig's tone, which a recording of it keeps.
constexpr double kToneRms = PulsePipeSource::kToneAmplitude / std::numbers::sqrt2;

// A stop awaits the note's transcription, which PocketSphinx does for real.
constexpr auto kTranscriptionTimeout = 120s;

struct RecorderKind {
    const char* name;
    bool useAUHAL;
};

void PrintTo(const RecorderKind& kind, std::ostream* out) { *out << kind.name; }
std::string recorderName(const ::testing::TestParamInfo<RecorderKind>& info) { return info.param.name; }
const RecorderKind kBothRecorders[] = {{"microphoneRecorder", true}, {"captureRecorder", false}};

// The gated transcription of a recording has ended.
const QString kGateReleased = u"[TranscriptionGate] released operation=recording-transcription"_s;

double rms(const std::vector<float>& samples, std::size_t from = 800) {
    double sum = 0;
    for (std::size_t i = from; i < samples.size(); ++i)
        sum += double(samples[i]) * samples[i];
    return samples.size() > from ? std::sqrt(sum / double(samples.size() - from)) : 0;
}

// Whether a recording holds the rig's tone from its start to its end: its
// 20 ms blocks are at the tone's level from one within the first 0.3 s on
// (a recorder's and an encoder's first frames may be quieter), but for two
// blocks or one in twenty at the edges. The rig hands out the tone in every
// block, so a recorder that loses it, records another level or records
// silence for a part of the file fails this.
::testing::AssertionResult holdsTheTone(const std::vector<float>& samples) {
    constexpr std::size_t block = 320;
    std::vector<bool> tone;
    for (std::size_t start = 0; start + block <= samples.size(); start += block) {
        double sum = 0;
        for (std::size_t i = start; i < start + block; ++i)
            sum += double(samples[i]) * samples[i];
        tone.push_back(std::abs(std::sqrt(sum / double(block)) - kToneRms) < 0.05);
    }
    const auto first = std::find(tone.begin(), tone.end(), true);
    if (first == tone.end())
        return ::testing::AssertionFailure() << "no block of " << tone.size() << " holds the tone";
    const double firstSeconds = double(first - tone.begin()) * block / 16'000.0;
    const std::ptrdiff_t blocks = tone.end() - first;
    const std::ptrdiff_t held = std::count(first, tone.end(), true);
    if (firstSeconds > 0.3 || blocks - held > std::max<std::ptrdiff_t>(2, blocks / 20))
        return ::testing::AssertionFailure() << "the tone starts at " << firstSeconds << " s and is in " << held
                                             << " of the " << blocks << " blocks from there on";
    return ::testing::AssertionSuccess();
}

// The file as the program reads it: 16 kHz mono.
std::vector<float> decode(const QString& path) {
    AudioFileDecoder decoder(FfmpegMediaDecoder::shared(), LinuxFileOps::shared());
    return decoder.decodeAudioFile(path);
}

bool hasPulseLetters(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isLetter(); });
}

bool isPlaceholder(const QString& text) {
    return text == StatusTexts::kProcessingAudio.text() || text == StatusTexts::kTranscribing.text();
}

// The library store as the state saves through it; after every blocking
// save and every awaited one the index is read back from disk, so a test
// sees what the note was stored with at each step, not only at the end.
class IndexOnDisk final : public MessageIndexStore {
public:
    IndexOnDisk(TranscriptStorage& store, QString indexPath) : m_store(store), m_indexPath(std::move(indexPath)) {}

    bool saveMessages(const QList<std::shared_ptr<Message>>& messages, bool freshSnapshots) override {
        const bool saved = m_store.saveMessages(messages, freshSnapshots);
        readBack();
        return saved;
    }
    QCoro::Task<bool> saveMessagesWithoutBlockingMainActor(QList<std::shared_ptr<Message>> messages) override {
        QCoro::Task<bool> saving = m_store.saveMessagesWithoutBlockingMainActor(std::move(messages));
        const bool saved = co_await std::move(saving);
        readBack();
        co_return saved;
    }
    void enqueueMessagesSave(const QList<std::shared_ptr<Message>>& messages) override {
        m_store.enqueueMessagesSave(messages);
    }
    bool indexHoldsMessages(const QList<std::shared_ptr<Message>>& messages) const override {
        return m_store.indexHoldsMessages(messages);
    }
    std::uint64_t nonDurableFallbackWriteCount() const override { return m_store.nonDurableFallbackWriteCount(); }
    bool lastSaveFailedForLackOfSpace() const override { return m_store.lastSaveFailedForLackOfSpace(); }

    // The texts the note had on disk after the blocking and awaited saves,
    // in order, repeats folded.
    QStringList storedTexts(const QUuid& id) const {
        QStringList texts;
        for (const QHash<QUuid, QString>& snapshot : m_snapshots) {
            const auto found = snapshot.constFind(id);
            if (found != snapshot.cend() && (texts.isEmpty() || texts.back() != *found))
                texts.append(*found);
        }
        return texts;
    }

private:
    void readBack() {
        QHash<QUuid, QString> texts;
        for (const QJsonValue& row : QJsonDocument::fromJson(readFileBytes(m_indexPath)).array()) {
            if (const std::shared_ptr<Message> note = messageFromRow(row.toObject(), m_clock))
                texts.insert(note->id(), note->text());
        }
        m_snapshots.append(texts);
    }

    TranscriptStorage& m_store;
    QString m_indexPath;
    FakeClock m_clock;
    QList<QHash<QUuid, QString>> m_snapshots;
};

// Holds the microphone recorder's start at its first step on the
// recorder's own thread (where it reads the latency origin) while the test
// holds it, so that a test can act while a start is surely under way.
class StartLatch final : public VoiceTypingLatencyTrace {
public:
    std::optional<double> fnLatencyOrigin() const override {
        std::unique_lock lock(m_mutex);
        // Bounded only against a hang: the test lets go at once.
        m_released.wait_for(lock, kHangBound, [&] { return !m_holding; });
        return std::nullopt;
    }
    void hold() {
        std::lock_guard lock(m_mutex);
        m_holding = true;
    }
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_holding = false;
        }
        m_released.notify_all();
    }

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_released;
    bool m_holding = false;
};

// The state over the program's recorders, both built as the composition
// root builds them on the daemon, and over the program's recording
// services; microphone access is granted, sleep is announced by the test.
class RecordingOverPulse : public ::testing::TestWithParam<RecorderKind> {
protected:
    RecordingOverPulse() {
        if (!spinUntil([&] { return devices.snapshot().reachable; }))
            throw std::runtime_error("the client did not connect to the private daemon");
        storage->setLegacyDataMigrated(true);
        harness.library.audioDirectories.insert(MessageSourceType::recorded,
                                                storage->audioDirectory(MessageSourceType::recorded));
        harness.auhalOverride = auhal;
        harness.captureOverride = capture;
        harness.recordingOverride = &recording;
        harness.virevidRuns.decoder = &decoder;
        harness.virevidRuns.markdownWriter = [this](const TranscriptMarkdownRequest& request) {
            return writeTranscriptMarkdown(*storage, request);
        };
        state = speech.makeState(harness, harness.servicesWith(fixture.settings, fixture.clock, harness.library, index),
                                 *storage);
        state->setUseAUHALRecorder(GetParam().useAUHAL);
    }
    ~RecordingOverPulse() override {
        state.reset();
        // A stop the state's end started finishes on the recorders.
        spinUntil([&] { return auhal.use_count() <= 2 && capture.use_count() <= 2; });
        storage->waitForPendingSaves();
    }

    void SetUp() override {
        if (!PocketSphinxSystemSpeech::englishModelAvailable())
            GTEST_SKIP() << "the package pocketsphinx-en-us is not installed";
        const AppleSpeechCapabilitySnapshot english =
            runTask(speech.service->probeCapability(TranscriptionLanguage::english));
        ASSERT_TRUE(english.isReady());
        state->systemSpeech().storeAppleSpeechCapability(english);
        state->setModelLoaded(true);
        state->setCanTranscribe(true);
    }

    // The server's default source, as the device registry sees it.
    void useDefaultSource(const QString& name) {
        daemon.pactl({u"set-default-source"_s, name});
        ASSERT_TRUE(spinUntil([&] {
            const AudioDeviceSnapshot snapshot = devices.snapshot();
            const AudioDeviceInfo* source = snapshot.source(snapshot.defaultSourceId);
            return source && source->serverName == name;
        }));
    }
    bool hasSource(const QString& name) const {
        const std::vector<AudioDeviceInfo> sources = devices.snapshot().sources;
        return std::any_of(sources.begin(), sources.end(),
                           [&](const AudioDeviceInfo& source) { return source.serverName == name; });
    }
    // The microphone chosen in the application and stored, as the settings do.
    void chooseMicrophone(const QString& name) {
        microphones.setSelectedDeviceId(name);
        microphones.saveSelectedDeviceId();
    }
    // Records from `name`: the capture recorder takes the server's default
    // input, the microphone recorder the one chosen in the application.
    void useMicrophone(const QString& name) {
        ASSERT_NO_FATAL_FAILURE(useDefaultSource(name));
        if (GetParam().useAUHAL)
            chooseMicrophone(name);
    }

    // The menu's record button; returns once the recording runs.
    void startRecording() {
        runTask(state->recording().toggleRecord(false, std::nullopt, std::nullopt, false, false));
        ASSERT_TRUE(spinUntil([&] { return state->isRecording(); })) << "the recording did not start";
        recordingClock.start();
    }
    // Records on for `span` of real time; the state's clock moves as far.
    void recordFor(std::chrono::milliseconds span) {
        QElapsedTimer timer;
        timer.start();
        spinFor(span);
        fixture.clock.advance(double(timer.elapsed()) / 1000.0);
    }
    // The stop, which returns once the note's transcription has ended.
    void stopRecording() {
        recordedSeconds = double(recordingClock.elapsed()) / 1000.0;
        runTask(state->recording().toggleRecord(false, std::nullopt, std::nullopt, false, false), kTranscriptionTimeout);
    }
    // A recording that ended without the stop: its note's gated
    // transcription has ended.
    void waitForInterruptedNote() {
        recordedSeconds = double(recordingClock.elapsed()) / 1000.0;
        ASSERT_TRUE(spinUntil(
            [&] { return log.countStartingWith(kGateReleased) == 1; },
            kTranscriptionTimeout))
            << "the interrupted recording's note was not transcribed";
        ASSERT_TRUE(spinUntil([&] { return !state->isTranscribing(); }));
    }

    // The indexes of the program's record streams on the server (the
    // modules' own streams left out): all of them, or those that take audio
    // now (a prepared, corked stream of the microphone recorder takes none).
    QStringList recordStreamIndexes(bool runningOnly) {
        QStringList indexes;
        const QString listing = daemon.pactl({u"list"_s, u"source-outputs"_s});
        for (const QString& stream : listing.split(u"Source Output #"_s, Qt::SkipEmptyParts)) {
            if (stream.contains(u"Driver: protocol-native.c"_s) && (!runningOnly || stream.contains(u"Corked: no"_s)))
                indexes.append(stream.section(u'\n', 0, 0).trimmed());
        }
        return indexes;
    }
    int recordStreams() { return int(recordStreamIndexes(false).size()); }
    // Ends a record stream from the server's side, as a failing device
    // would, while its source stays (pactl has no such command; the
    // daemon's command-line interface has).
    void endRecordStream(const QString& index) {
        if (!commandLineLoaded) {
            daemon.loadModule(u"module-cli-protocol-unix"_s);
            commandLineLoaded = true;
        }
        QProcess pacmd;
        pacmd.setProcessEnvironment(pulseClientEnvironment(daemon));
        pacmd.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        pacmd.start(u"pacmd"_s, {u"kill-source-output"_s, index});
        ASSERT_TRUE(pacmd.waitForFinished(10'000));
        ASSERT_EQ(pacmd.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(pacmd.exitCode(), 0);
    }
    int runningRecordStreams() { return int(recordStreamIndexes(true).size()); }

    std::shared_ptr<Message> onlyNote() const {
        return state->messages().size() == 1 ? state->messages().front() : nullptr;
    }
    QString expectedExtension() const { return GetParam().useAUHAL ? u"wav"_s : u"m4a"_s; }

    // What every recording that ended shows: one note of the recording's
    // file, stored first with `storedFirst`, whose file decodes to about as
    // long as the recording was active (a new stream is handed the little
    // the rig's microphone heard just before it opened, and a stop takes a
    // moment to reach the stream), transcribed once as a
    // recording under the gate and stored with its final text; nothing
    // records any more. Returns the decoded audio, for its level.
    std::vector<float> expectSavedTranscribedNote(const QStringList& storedFirst, double activeSeconds) {
        return expectSavedTranscribedNote(storedFirst, activeSeconds, activeSeconds);
    }
    // The same, for a recording whose end is known only to lie between
    // `activeAtLeast` and `activeAtMost` seconds (a stop the state took by
    // itself, a pause whose edges the test saw from outside).
    std::vector<float> expectSavedTranscribedNote(const QStringList& storedFirst, double activeAtLeast,
                                                  double activeAtMost) {
        const std::shared_ptr<Message> note = onlyNote();
        EXPECT_TRUE(note) << state->messages().size() << " notes";
        if (!note)
            return {};
        EXPECT_EQ(note->sourceType(), MessageSourceType::recorded);
        const std::optional<QUrl> url = audioFileURL(*note);
        EXPECT_TRUE(url);
        const QString path = url ? url->toLocalFile() : QString();
        const QFileInfo file(path);
        EXPECT_EQ(file.absolutePath(), storage->audioDirectory(MessageSourceType::recorded));
        EXPECT_TRUE(file.fileName().startsWith(u"output_"_s)) << file.fileName().toStdString();
        EXPECT_EQ(file.suffix(), expectedExtension());

        // A finished file: the WAV header tells its whole length (a reader
        // of an M4A file finds no audio before it is finished).
        if (file.suffix() == u"wav"_s) {
            const QByteArray bytes = readFileBytes(path);
            EXPECT_GT(bytes.size(), 44);
            if (bytes.size() > 44) {
                EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 4), quint32(bytes.size() - 8))
                    << "the WAV header was not finished";
            }
        }
        const std::vector<float> audio = decode(path);
        const double seconds = double(audio.size()) / 16'000.0;
        EXPECT_GT(seconds, activeAtLeast - 0.3) << "the file is cut short";
        EXPECT_LT(seconds, activeAtMost + 0.4) << "the file holds more than was recorded";

        const QStringList stored = index.storedTexts(note->id());
        EXPECT_EQ(stored.mid(0, storedFirst.size()), storedFirst);
        EXPECT_EQ(log.countStartingWith(u"[TranscriptionGate] acquired operation=recording-transcription"_s), 1);
        EXPECT_FALSE(isPlaceholder(note->text())) << "the transcription left the placeholder";
        EXPECT_NE(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::failed);
        const std::shared_ptr<Message> reloaded = fixture.reloadedNote(*storage, note->id());
        EXPECT_TRUE(reloaded) << "the note is not in the index on disk";
        if (reloaded) {
            EXPECT_EQ(reloaded->text(), note->text());
            EXPECT_EQ(resolvedTranscriptionStatus(*reloaded), resolvedTranscriptionStatus(*note));
        }

        EXPECT_FALSE(state->isRecording());
        EXPECT_FALSE(state->recording().recordingStopInProgress);
        EXPECT_FALSE(state->recording().recordedFile);
        EXPECT_EQ(runningRecordStreams(), 0) << "the microphone is still being recorded:\n"
                                             << daemon.pactl({u"list"_s, u"source-outputs"_s}).toStdString();
        if (!GetParam().useAUHAL) {
            EXPECT_EQ(recordStreams(), 0) << "the capture recorder left a record stream";
        }
        return audio;
    }
    // The "Transcribing..." text that follows goes with the next save, the
    // result's when it comes within the queued save's 2 s.
    QStringList storedAfterStop() const { return {StatusTexts::kProcessingAudio.text()}; }

    LogCapture log;
    PrivatePulseAudio daemon;
    // The daemon's microphones: "tone" hears a steady 440 Hz tone, "voice"
    // silence but for the speech the test plays into it.
    PulsePipeSource tone{daemon, {.name = u"tone"_s, .rate = 48'000, .tone = true}};
    PulsePipeSource voice{daemon, {.name = u"voice"_s, .rate = 16'000}};
    TranscriptStorageFixture fixture;
    PulseAudioDevices devices{daemon.server()};
    FakeMicrophoneAuthorization authorization{MicrophoneAuthorizationStatus::authorized};
    MicrophonePermissionCoordinator permission{authorization, QtTimerSource::shared()};
    PulseAudioInputTap tap{devices};
    AudioLevelMonitor monitor{AudioLevelMonitor::defaultEnvironment(permission, tap, QtTimerSource::shared())};
    MicrophoneManager microphones{{devices, fixture.settings, permission, monitor, SystemClock::shared(),
                                   QtTimerSource::shared(), {}}};
    PulseAudioRecordStreams streams{devices};
    WavRecordingFiles files;
    FakeSystemSleepEvents sleep;
    FfmpegAudioFileWriters writers{LinuxFileOps::shared()};
    TempDir temporaryRoot;
    FakeTemporaryFolders temporaryFolders{temporaryRoot.path()};
    StartLatch startLatch;
    std::shared_ptr<AUHALRecorder> auhal = std::make_shared<AUHALRecorder>(AUHALRecorder::Services{
        devices, microphones, permission, fixture.settings, streams, files, sleep, SystemClock::shared(),
        QtTimerSource::shared(), startLatch, NullVoiceTypingReadinessSink::shared(),
        &monitor, AUHALRecorder::Thread::own});
    std::shared_ptr<Recorder> capture = std::make_shared<Recorder>(Recorder::Services{
        permission, microphones, monitor, devices, tap, writers, temporaryFolders, SystemClock::shared(),
        QtTimerSource::shared()});
    ApplicationRecordingServices recording{{permission, monitor, nullptr, microphones, devices}};
    AudioFileDecoder decoder{FfmpegMediaDecoder::shared(), LinuxFileOps::shared()};
    StateHarness harness;
    PocketSphinxSystemSpeech speech{harness};
    std::unique_ptr<TranscriptStorage> storage = fixture.makeStorage();
    IndexOnDisk index{*storage, fixture.defaultLibrary() + u"/messages.json"_s};
    TempDir scratch;
    std::unique_ptr<VirevidState> state;
    QElapsedTimer recordingClock;
    double recordedSeconds = 0;
    bool commandLineLoaded = false;
};

} // namespace

INSTANTIATE_TEST_SUITE_P(Recorders, RecordingOverPulse, ::testing::ValuesIn(kBothRecorders), recorderName);

// A sine tone recorded and stopped: the note is stored as being processed,
// then as being transcribed, its file is whole and at the tone's level, and
// the transcription went through the gate as a recording's.
TEST_P(RecordingOverPulse, aSineRecordingBecomesANoteWithItsWholeFileTranscribedUnderTheGate) {
    ASSERT_NO_FATAL_FAILURE(useMicrophone(u"tone"_s));
    ASSERT_NO_FATAL_FAILURE(startRecording());
    EXPECT_EQ(runningRecordStreams(), 1);
    recordFor(1500ms);
    stopRecording();

    const std::vector<float> audio = expectSavedTranscribedNote(storedAfterStop(), recordedSeconds);
    EXPECT_TRUE(holdsTheTone(audio)) << "the file is not at the level recorded";
    EXPECT_TRUE(state->hasRecordedAudio());
}

// Speech the microphone hears becomes words.
TEST_P(RecordingOverPulse, speechIntoTheMicrophoneIsTranscribedToWords) {
    const QString speechFile = scratch.file(u"speech.wav"_s);
    REQUIRE_SPEECH_FIXTURE(SpeechFixtures::makeSpeechWav(speechFile, kSpeech, 0.3));
    const double speechSeconds = SpeechFixtures::wavSeconds(speechFile);
    // At 16 kHz, the voice microphone's rate.
    std::vector<float> speech = decode(speechFile);
    ASSERT_FALSE(speech.empty());
    ASSERT_NO_FATAL_FAILURE(useMicrophone(u"voice"_s));

    ASSERT_NO_FATAL_FAILURE(startRecording());
    voice.play(std::move(speech));
    recordFor(std::chrono::milliseconds(qint64(speechSeconds * 1000) + 400));
    stopRecording();

    const std::vector<float> audio = expectSavedTranscribedNote(storedAfterStop(), recordedSeconds);
    EXPECT_GT(rms(audio), 0.01) << "the microphone heard nothing";
    const std::shared_ptr<Message> note = onlyNote();
    ASSERT_TRUE(note);
    EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::normal);
    EXPECT_TRUE(hasPulseLetters(note->text())) << note->text().size() << " characters";
}

// A recording cut off mid-way: the audio so far becomes a note that is
// transcribed like a stopped one, and the choice is the automatic
// microphone again. The microphone unloaded, or its record stream ended by
// the server while the microphone stays (then only the state's handling
// can have reset the choice: the microphone manager keeps a choice whose
// device is there). The capture recorder reports the end of a chosen
// microphone's stream from its capture session and that of the default
// input through its delegate; the microphone recorder always records a
// device of its own choosing, so only the chosen cases apply to it.
TEST_P(RecordingOverPulse, aRecordingCutOffMidwayIsSavedTranscribedAndTheChoiceIsAutomatic) {
    struct Case {
        const char* name;
        bool chosen;
        bool unload;
    };
    std::vector<Case> cases = {{"chosen microphone unloaded", true, true},
                               {"chosen microphone's stream ended", true, false}};
    if (!GetParam().useAUHAL) {
        cases.push_back({"default input unloaded", false, true});
        cases.push_back({"default input's stream ended", false, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->setMessages({});
        log.clear();
        // The recording is to hear the tone through the new source.
        PulsePipeSource going{daemon, {.name = u"going"_s, .rate = 48'000, .tone = true}};
        ASSERT_TRUE(spinUntil([&] { return hasSource(u"going"_s); }));
        ASSERT_NO_FATAL_FAILURE(useDefaultSource(c.chosen ? u"voice"_s : u"going"_s));
        chooseMicrophone(c.chosen ? u"going"_s : u"automatic"_s);

        ASSERT_NO_FATAL_FAILURE(startRecording());
        recordFor(1000ms);
        // The file ends at the cut, which lies between its asking and its
        // return (the daemon's tools take a while to start on a busy machine).
        double cutAsked = 0;
        if (c.unload) {
            cutAsked = double(recordingClock.elapsed()) / 1000.0;
            going.unload();
        } else {
            const QStringList running = recordStreamIndexes(true);
            ASSERT_EQ(running.size(), 1);
            cutAsked = double(recordingClock.elapsed()) / 1000.0;
            ASSERT_NO_FATAL_FAILURE(endRecordStream(running.front()));
        }
        const double cutDone = double(recordingClock.elapsed()) / 1000.0;
        ASSERT_NO_FATAL_FAILURE(waitForInterruptedNote());

        EXPECT_TRUE(log.contains(
            u"VirevidState: Capture session interrupted during recording, saving audio and transcribing"_s));
        const std::vector<float> audio =
            expectSavedTranscribedNote({StatusTexts::kTranscribing.text()}, cutAsked, cutDone);
        EXPECT_TRUE(holdsTheTone(audio));
        EXPECT_EQ(recording.selectedMicrophoneID(), u"automatic"_s);
        EXPECT_EQ(fixture.settings.value(u"selectedMicrophoneId"_s).toString(), u"automatic"_s)
            << "the automatic choice was not stored";
        EXPECT_TRUE(state->hasRecordedAudio());

        // Nothing of the cut recording is left in the way of the next one.
        if (!c.unload) {
            ASSERT_NO_FATAL_FAILURE(useMicrophone(u"tone"_s));
            ASSERT_NO_FATAL_FAILURE(startRecording());
            recordFor(500ms);
            stopRecording();
            ASSERT_EQ(state->messages().size(), 2);
            const std::optional<QUrl> next = audioFileURL(*state->messages().back());
            ASSERT_TRUE(next);
            EXPECT_TRUE(holdsTheTone(decode(next->toLocalFile())));
            EXPECT_EQ(runningRecordStreams(), 0);
            going.unload();
            ASSERT_TRUE(spinUntil([&] { return !hasSource(u"going"_s); }));
        }
    }
}

// Paused time is neither active time nor audio: the file is as long as the
// recording was active, not as long as it ran.
TEST_P(RecordingOverPulse, aPauseIsLeftOutOfTheActiveTimeAndOutOfTheFile) {
    ASSERT_NO_FATAL_FAILURE(useMicrophone(u"tone"_s));
    ASSERT_NO_FATAL_FAILURE(startRecording());
    recordFor(1000ms);
    runTask(state->recording().pauseRecording());
    ASSERT_TRUE(state->isRecordingPaused());
    recordFor(1500ms);
    const double activeWhilePaused = state->recording().recordingActiveTimeline.activeDuration(fixture.clock.monotonicSeconds());
    runTask(state->recording().resumeRecording());
    ASSERT_FALSE(state->isRecordingPaused());
    recordFor(1000ms);
    const double active = state->recording().recordingActiveTimeline.activeDuration(fixture.clock.monotonicSeconds());
    stopRecording();

    EXPECT_NEAR(activeWhilePaused, 1.0, 0.15) << "the paused time counted as active";
    EXPECT_NEAR(active, 2.0, 0.25);
    EXPECT_GT(recordedSeconds, active + 1.3);
    const std::vector<float> audio = expectSavedTranscribedNote(storedAfterStop(), active);
    EXPECT_TRUE(holdsTheTone(audio));
}

// A 30-minute limit on the state's timers while the daemon records in real
// time: the stop on reaching it, the stop after a pause counted with the
// time used before it, and the stop at a resume that finds the limit used
// up (the limit was shortened during the pause).
TEST_P(RecordingOverPulse, theThirtyMinuteLimitStopsTheRecordingIntoANote) {
    struct Case {
        const char* name;
        QString limitAtStart;
        QString line;
        std::function<void()> run;
    };
    // The stop is the state's own, so the file's end is known only between
    // the moment the stop became due and the moment the recording was seen
    // stopped; a pause is known between its call and its return at either
    // edge. A busy machine widens both gaps.
    const auto seconds = [&] { return double(recordingClock.elapsed()) / 1000.0; };
    double stopDue = 0;
    double pausedAtLeast = 0;
    double pausedAtMost = 0;
    const auto pause = [&] {
        const double asked = seconds();
        runTask(state->recording().pauseRecording());
        ASSERT_TRUE(state->isRecordingPaused());
        pausedAtLeast = -seconds();
        pausedAtMost = -asked;
    };
    const auto resume = [&] {
        pausedAtLeast += seconds();
        runTask(state->recording().resumeRecording());
        pausedAtMost += seconds();
    };
    const auto advance = [&](double span) { fixture.clock.advance(span); };
    const Case cases[] = {
        {"reached", u"30 min"_s, u"⏱️ Max recording duration reached (1800.0s), auto-stopping..."_s,
         [&] {
             advance(1799.0);
             runPostedWork();
             EXPECT_TRUE(state->isRecording()) << "stopped before the limit";
             stopDue = seconds();
             advance(1.0);
         }},
        {"reached after a resume", u"30 min"_s,
         u"⏱️ Max recording duration reached after resume (1800.0s total), auto-stopping..."_s,
         [&] {
             advance(600.0);
             ASSERT_NO_FATAL_FAILURE(pause());
             advance(3600.0);
             runPostedWork();
             EXPECT_TRUE(state->isRecording()) << "a paused recording ran into the limit";
             resume();
             ASSERT_FALSE(state->isRecordingPaused());
             spinFor(500ms);
             advance(1199.0);
             runPostedWork();
             EXPECT_TRUE(state->isRecording()) << "the pause counted towards the limit";
             stopDue = seconds();
             advance(1.0);
         }},
        {"exceeded at the resume", u"1 hour"_s, u"⏱️ Max recording duration already exceeded, auto-stopping..."_s,
         [&] {
             advance(2400.0);
             ASSERT_NO_FATAL_FAILURE(pause());
             fixture.settings.setValue(u"maxRecordingDuration"_s, u"30 min"_s);
             stopDue = seconds();
             resume();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->setMessages({});
        log.clear();
        pausedAtLeast = pausedAtMost = 0;
        ASSERT_NO_FATAL_FAILURE(useMicrophone(u"tone"_s));
        fixture.settings.setValue(u"maxRecordingDuration"_s, c.limitAtStart);
        ASSERT_NO_FATAL_FAILURE(startRecording());
        // Real time for the recorders; the state's clock moves only as the case says.
        spinFor(500ms);
        ASSERT_NO_FATAL_FAILURE(c.run());
        ASSERT_TRUE(spinUntil([&] { return !state->isRecording(); })) << "the limit did not stop the recording";
        const double stopped = seconds();
        ASSERT_TRUE(spinUntil(
            [&] { return log.countStartingWith(kGateReleased) == 1; },
            kTranscriptionTimeout))
            << "the limit's stop did not end in a transcribed note";

        EXPECT_EQ(log.count(c.line), 1);
        EXPECT_EQ(log.countStartingWith(u"⏱️ Max recording duration"_s), 1);
        EXPECT_FALSE(state->recording().maxDurationTimer);
        // The file holds the real recording, whatever the state's clock says.
        const std::vector<float> audio = expectSavedTranscribedNote(
            storedAfterStop(), stopDue - pausedAtMost, stopped - pausedAtLeast);
        EXPECT_TRUE(holdsTheTone(audio));
    }
}

// The recorder setting flipped while a recording runs: the stop still
// stops the recorder that records, its file is whole and the microphone is
// released.
TEST_P(RecordingOverPulse, aRecorderSettingFlippedDuringARecordingStillStopsTheRecorderThatRecords) {
    ASSERT_NO_FATAL_FAILURE(useMicrophone(u"tone"_s));
    ASSERT_NO_FATAL_FAILURE(startRecording());
    recordFor(1000ms);
    state->setUseAUHALRecorder(!GetParam().useAUHAL);
    stopRecording();

    const std::vector<float> audio = expectSavedTranscribedNote(storedAfterStop(), recordedSeconds);
    EXPECT_TRUE(holdsTheTone(audio));
    if (!GetParam().useAUHAL) {
        EXPECT_EQ(recordStreams(), 0) << "the capture recorder left a record stream";
    }
    // The setting counts again for the next recording.
    ASSERT_NO_FATAL_FAILURE(startRecording());
    const std::optional<QUrl> next = state->recording().recordedFile;
    ASSERT_TRUE(next);
    EXPECT_EQ(QFileInfo(next->toLocalFile()).suffix(), GetParam().useAUHAL ? u"m4a"_s : u"wav"_s);
    recordFor(500ms);
    stopRecording();
    EXPECT_EQ(state->messages().size(), 2);
    EXPECT_EQ(runningRecordStreams(), 0);
}

// Two presses of the record button while the first start is still under
// way make one recording: while the system asks for microphone access, and
// (for the microphone recorder, whose start the test holds on the
// recorder's own thread) while the recorder starts.
TEST_P(RecordingOverPulse, twoTogglesInOneStartMakeOneRecording) {
    struct Case {
        const char* name;
        bool askForAccess;
    };
    std::vector<Case> cases = {{"access asked", true}};
    if (GetParam().useAUHAL)
        cases.push_back({"recorder starting", false});
    const QDir recordings(storage->audioDirectory(MessageSourceType::recorded));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state->setMessages({});
        log.clear();
        const qsizetype filesBefore = recordings.entryList({u"output_*"_s}, QDir::Files).size();
        ASSERT_NO_FATAL_FAILURE(useMicrophone(u"tone"_s));
        if (c.askForAccess)
            authorization.setStatus(MicrophoneAuthorizationStatus::notDetermined);
        // The second press comes while the first start is surely under way,
        // however soon the recorder would start.
        startLatch.hold();
        QCoro::Task<void> first = state->recording().toggleRecord(false, std::nullopt, std::nullopt, false, false);
        EXPECT_FALSE(state->isRecording());
        QCoro::Task<void> second = state->recording().toggleRecord(false, std::nullopt, std::nullopt, false, false);
        startLatch.release();
        runTask(std::move(first));
        runTask(std::move(second));
        if (c.askForAccess) {
            EXPECT_EQ(authorization.prompts(), 1);
            authorization.answer(true);
        }
        ASSERT_TRUE(spinUntil([&] { return state->isRecording(); }));
        recordingClock.start();
        EXPECT_EQ(log.count(u"[toggleRecord] Ignoring start while another recording start is in progress"_s), 1);
        EXPECT_EQ(runningRecordStreams(), 1);
        recordFor(1000ms);
        stopRecording();

        expectSavedTranscribedNote(storedAfterStop(), recordedSeconds);
        EXPECT_EQ(recordings.entryList({u"output_*"_s}, QDir::Files).size(), filesBefore + 1);
    }
}

// Sleep ends a microphone-recorder recording: the audio so far becomes a
// note, and the microphone choice stays as it was.
using SleepOverPulse = RecordingOverPulse;
INSTANTIATE_TEST_SUITE_P(MicrophoneRecorder, SleepOverPulse,
                         ::testing::Values(RecorderKind{"microphoneRecorder", true}),
                         recorderName);

TEST_P(SleepOverPulse, sleepSavesTheRecordingAndKeepsTheMicrophoneChoice) {
    ASSERT_NO_FATAL_FAILURE(useDefaultSource(u"voice"_s));
    chooseMicrophone(u"tone"_s);
    ASSERT_NO_FATAL_FAILURE(startRecording());
    recordFor(1000ms);
    sleep.announce(SystemSleepEvents::Event::willSleep);
    ASSERT_NO_FATAL_FAILURE(waitForInterruptedNote());
    sleep.announce(SystemSleepEvents::Event::didWake);

    EXPECT_TRUE(log.contains(u"VirevidState: System sleep interrupted recording, saving audio and transcribing"_s));
    const std::vector<float> audio = expectSavedTranscribedNote({StatusTexts::kTranscribing.text()}, recordedSeconds);
    EXPECT_TRUE(holdsTheTone(audio)) << "the chosen microphone was not the one recorded";
    EXPECT_EQ(sleep.activeHolds(), 0) << "the recording still holds the sleep back";
    EXPECT_EQ(recording.selectedMicrophoneID(), u"tone"_s);
    EXPECT_EQ(fixture.settings.value(u"selectedMicrophoneId"_s).toString(), u"tone"_s);
}

#ifdef MURMURSCRIBE_HAVE_PARAKEET_LIBRARY
namespace {

// The same road with Parakeet as the active backend: a generated model in
// the state's Parakeet folder, loaded by a real engine object over the real
// library (one thread per manager, so that a loaded machine stays fast),
// behind the program's header check of the weight file.
// PocketSphinx plays no part. The weights are random: what the note says is
// meaningless, its structure is not.
class ParakeetRecordingOverPulse : public RecordingOverPulse {
protected:
    ~ParakeetRecordingOverPulse() override {
        // The engine works on this fixture's runtime and fakes.
        state.reset();
        engine.reset();
    }

    void SetUp() override {
        state->setSelectedLanguageCode(u"auto"_s);
        state->setActiveBackend(u"parakeet"_s);
        const QString folder = harness.modelLoads.parakeetModelDirectory();
        ASSERT_TRUE(QDir().mkpath(folder));
        // This seed's tiny model emits tokens for the rig's tone (a random
        // model may as well stay silent on it, and a note without words
        // would show nothing of the lines).
        writeParakeetModel(QFile::encodeName(folder + u'/' + kParakeetF16ModelFileName.toString()).toStdString(),
                           ParakeetModelShape::tiny(), kModelSeed);
        ParakeetInstallation installation{LinuxFileOps::shared(),
                                          {QFileInfo(folder).path(), std::nullopt},
                                          std::nullopt,
                                          true,
                                          &checkParakeetWeightFile};
        engine = std::make_shared<ParakeetContext>(
            ParakeetContext::Services{std::move(installation), runtime, registry, {}, fixture.clock,
                                      fixture.clock, fixture.settings, memory, harness.languageRecognizer});
        runTask(engine->load(), 60s);
        ASSERT_TRUE(engine->isLoaded());
        state->parakeetContext = engine;
        state->setParakeetModelLoaded(true);
        state->setModelLoaded(true);
        state->setCanTranscribe(true);
    }

    static constexpr std::uint64_t kModelSeed = 20260101;

    ParakeetCppModelRuntime runtime{1};
    CoreMLFallbackRegistry registry{fixture.clock};
    FakeMemoryStatus memory;
    std::shared_ptr<ParakeetContext> engine;
};

// Seconds of a "hh:mm:ss.mmm" time.
double clockSeconds(const QRegularExpressionMatch& match, int first) {
    return match.captured(first).toInt() * 3600.0 + match.captured(first + 1).toInt() * 60.0 +
           match.captured(first + 2).toInt() + match.captured(first + 3).toInt() / 1000.0;
}

} // namespace

INSTANTIATE_TEST_SUITE_P(Recorders, ParakeetRecordingOverPulse, ::testing::ValuesIn(kBothRecorders), recorderName);

// A recording stopped with Parakeet active is transcribed by the library
// through the dispatch, as the program does it: the note is committed with
// its timed lines, each inside the recording, in the index on disk and in
// the Markdown beside the audio, and its route receipt names the backend.
TEST_P(ParakeetRecordingOverPulse, aRecordingIsTranscribedByTheParakeetLibraryIntoTimedLines) {
    ASSERT_NO_FATAL_FAILURE(useMicrophone(u"tone"_s));
    ASSERT_NO_FATAL_FAILURE(startRecording());
    recordFor(2000ms);
    stopRecording();

    const std::vector<float> audio = expectSavedTranscribedNote(storedAfterStop(), recordedSeconds);
    const double fileSeconds = double(audio.size()) / 16'000.0;
    const std::shared_ptr<Message> note = onlyNote();
    ASSERT_TRUE(note);
    EXPECT_EQ(resolvedTranscriptionStatus(*note), MessageTranscriptionStatus::normal);
    EXPECT_FALSE(note->text().trimmed().isEmpty()) << "the model emitted no token for the recording";
    EXPECT_EQ(log.count(u"[parakeet.cpp] parakeet_model_load: loading model"_s), 1);
    EXPECT_EQ(log.countStartingWith(u"⏱️ [Parakeet] Transcribed "_s), 1);

    ASSERT_TRUE(note->timestampedText());
    const QStringList lines = note->timestampedText()->split(u'\n', Qt::SkipEmptyParts);
    ASSERT_FALSE(lines.isEmpty());
    static const QRegularExpression timedLine(
        u"^\\[(\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d{3}) --> (\\d\\d):(\\d\\d):(\\d\\d)\\.(\\d{3})\\]  (.+)$"_s);
    double previousEnd = 0;
    for (const QString& line : lines) {
        const QRegularExpressionMatch match = timedLine.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.size() << " characters not in the timed form";
        const double start = clockSeconds(match, 1);
        const double end = clockSeconds(match, 5);
        EXPECT_GE(start, previousEnd - 1e-3) << "the lines overlap or go back";
        EXPECT_LE(start, end);
        // Within the file's last millisecond, which a truncated time may reach.
        EXPECT_LE(end, fileSeconds + 1e-3) << "a line ends after the recording";
        previousEnd = end;
    }

    const std::optional<ASRRouteReceipt>& receipt = note->asrRouteReceipt();
    ASSERT_TRUE(receipt);
    EXPECT_EQ(receipt->backend, u"parakeet"_s);
    const std::shared_ptr<Message> stored = fixture.reloadedNote(*storage, note->id());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->text(), note->text());
    EXPECT_EQ(stored->timestampedText(), note->timestampedText());
    EXPECT_EQ(stored->asrRouteReceipt(), receipt);

    const std::optional<QUrl> url = audioFileURL(*note);
    ASSERT_TRUE(url);
    const QFileInfo file(url->toLocalFile());
    const QString markdown =
        QString::fromUtf8(readFileBytes(file.absolutePath() + u'/' + file.completeBaseName() + u".md"_s));
    EXPECT_TRUE(markdown.contains(*note->timestampedText())) << "the Markdown lacks the timed lines";
}
#endif

// A recording process killed outright leaves its file in the library's
// recordings folder without a note; the next start-up's recovery of
// unindexed recordings makes it a note of the file's length.
TEST(KilledRecordingOverPulse, theNextLoadMakesANoteOfTheFileAKilledRecordingLeft) {
    LogCapture log;
    PrivatePulseAudio daemon;
    PulsePipeSource tone{daemon, {.name = u"tone"_s, .rate = 48'000, .tone = true}};
    daemon.pactl({u"set-default-source"_s, u"tone"_s});
    TranscriptStorageFixture fixture;
    // Files written by the test count as settled.
    fixture.clock.setNowSeconds(double(QDateTime::currentSecsSinceEpoch()) + 60.0);
    fixture.settings.setValue(u"hasCompletedOnboarding"_s, true);
    std::unique_ptr<TranscriptStorage> storage = fixture.makeStorage();
    storage->setLegacyDataMigrated(true);
    const QString folder = storage->audioDirectory(MessageSourceType::recorded);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path =
        folder + u"/output_"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u".wav"_s;

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(RECORDER_KILL_CHILD), {daemon.server(), path});
    ASSERT_TRUE(child.waitForStarted(5000));
    // Its log lines come first; the line "recording" once it records.
    QByteArray output;
    ASSERT_TRUE(spinUntil([&] {
        output += child.readAllStandardOutput();
        return output.contains("\nrecording\n") || output.startsWith("recording\n") ||
               child.state() != QProcess::Running;
    }, 15s));
    ASSERT_TRUE(output.contains("recording\n")) << output.toStdString();
    ASSERT_TRUE(spinUntil([&] { return QFileInfo(path).size() >= 44 + 2 * 16'000; }, 15s));
    ASSERT_EQ(::kill(pid_t(child.processId()), SIGKILL), 0);
    ASSERT_TRUE(child.waitForFinished(5000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    const qint64 leftBytes = QFileInfo(path).size();
    const double leftSeconds = double(leftBytes - 44) / (2 * 16'000);

    // The next start of the program over the same library.
    StateHarness harness;
    StateLibraryLifecycle lifecycle{*storage};
    auto state = std::make_unique<VirevidState>(
        harness.servicesWith(fixture.settings, fixture.clock, lifecycle, *storage), true);
    NullMeetingLibraryServices meetings;
    NullNoteWorkControl work;
    lifecycle.attach(LibraryContext{*state, *storage, meetings, work, fixture.clock, fixture.clock});
    lifecycle.loadMessages(true);
    ASSERT_TRUE(spinUntil([&] {
        return !state->library().unindexedRecoveryInFlight && QThreadPool::globalInstance()->activeThreadCount() == 0 &&
               !state->messages().isEmpty();
    }, 30s))
        << "the start-up recovered nothing";

    ASSERT_EQ(state->messages().size(), 1);
    const std::shared_ptr<Message> note = state->messages().front();
    EXPECT_EQ(audioFileURL(*note), std::optional<QUrl>(QUrl::fromLocalFile(path)));
    EXPECT_EQ(note->sourceType(), MessageSourceType::recorded);
    EXPECT_EQ(note->text(), StatusTexts::kTranscribing.text());
    EXPECT_NEAR(note->cachedAudioDuration().value_or(0), leftSeconds, 0.01);
    EXPECT_EQ(log.count(u"VirevidState: Recovered 1 unindexed recording(s)"_s), 1);
    // The header now tells the length the recording reached, so every
    // reader gets the whole file.
    const QByteArray bytes = readFileBytes(path);
    ASSERT_GT(bytes.size(), 44);
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 4), quint32(bytes.size() - 8));
    const std::vector<float> audio = decode(path);
    EXPECT_NEAR(double(audio.size()) / 16'000.0, leftSeconds, 0.01);
    EXPECT_TRUE(holdsTheTone(audio));
    const std::shared_ptr<Message> stored = fixture.reloadedNote(*storage, note->id());
    ASSERT_TRUE(stored) << "the recovered note is not in the index on disk";
    EXPECT_EQ(audioFileURL(*stored), audioFileURL(*note));

    QThreadPool::globalInstance()->waitForDone();
    state.reset();
    storage->waitForPendingSaves();
}
