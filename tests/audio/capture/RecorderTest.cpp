// The capture-session recorder over the fake sound devices, record streams
// and writers, on fake time.

#include "audio/capture/Recorder.h"

#include "audio/capture/AudioRecorderDelegate.h"
#include "audio/devices/RegistryHarness.h"
#include "core/CancelledError.h"
#include "core/LinuxFileOps.h"
#include "fakes/audio/FakeAudioRecorderDelegate.h"
#include "fakes/platform/FakeAudioDevices.h"
#include "fakes/platform/FakeAudioFileWriters.h"
#include "fakes/platform/FakeAudioInputTap.h"
#include "fakes/platform/FakeTemporaryFolders.h"
#include "platform/media/FfmpegAudioFileWriters.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <exception>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// A block holds one value throughout, so the samples in a written file tell which deliveries got
// there.
std::vector<float> block(float value, int frames = Recorder::kBlockFrames) {
    return std::vector<float>(static_cast<size_t>(frames), value);
}

// The fake sound devices with a built-in microphone at 48 kHz as the default
// input and a USB microphone at 44.1 kHz, everything else as fakes. The
// writers are fakes unless a test asks for FFmpeg's.
class RecorderHarness {
public:
    // The flag is read once, when the recorder below is built; changing writers afterwards is not
    // possible.
    explicit RecorderHarness(bool realWriters = false) : m_realWriters(realWriters) {
        AudioDeviceInfo builtIn = FakeAudioDevices::input(u"builtin"_s, u"Built-in Microphone"_s, kTransportBuiltIn);
        builtInId = devices.addSource(builtIn);
        AudioDeviceInfo usb = FakeAudioDevices::input(u"usb-mic"_s, u"USB Microphone"_s, kTransportUSB);
        usb.sampleRate = 44'100;
        usbId = devices.addSource(usb);
        devices.setDefaultSource(builtInId);
        // The fake tap has a default input of its own beside the device list's. Both are given the
        // same id and server name, so the automatic path and the list speak of one microphone.
        tap.defaultInputValue = AudioInputTap::Input {builtInId, u"builtin"_s, u"Built-in Microphone"_s, 48'000, 1};
        // Delivers the events posted during the set-up, so they do not arrive in the middle of a
        // test.
        QCoreApplication::sendPostedEvents();
    }

    void select(const QString& id) { microphones->setSelectedDeviceId(id); }
    QString file(const QString& name) const { return dir.file(name); }
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(file(name)); }
    QStringList files() const { return QDir(dir.path()).entryList(QDir::Files); }
    // QDir lists nothing for a folder that does not exist, so an empty result covers both a folder
    // left empty and one that was not made.
    QStringList temporaryFiles() const {
        return QDir(temporaryRoot.path() + u'/' + Recorder::kTemporaryFolderName.toString()).entryList(QDir::Files);
    }

    // Returns when the start has completed and passes its exception on, so it suits starts that
    // need no movement of the fake clock. The others go through Driven.
    void start(const QString& name, RecorderFormat format) {
        runTask(recorder.startRecording(url(name), delegate, format));
    }

    FakeAudioDevices devices;
    AudioDeviceId builtInId = 0;
    AudioDeviceId usbId = 0;
    RegistryHarness registry;
    std::unique_ptr<MicrophoneManager> microphones = registry.makeManager(devices);
    FakeAudioInputTap tap;
    FakeAudioFileWriters writers;
    FfmpegAudioFileWriters ffmpegWriters {LinuxFileOps::shared()};
    TempDir dir;
    TempDir temporaryRoot;
    FakeTemporaryFolders temporaryFolders {temporaryRoot.path()};
    FakeAudioRecorderDelegate delegate;

private:
    // Declared ahead of the recorder because members are initialised in declaration order and the
    // recorder's initialiser reads it.
    bool m_realWriters;

public:
    // The one fake clock serves as both the time and the timers, so a single advance() moves
    // elapsed times and due waits together.
    Recorder recorder {{registry.permission, *microphones, registry.monitor, devices, tap,
                        m_realWriters ? static_cast<AudioFileWriters&>(ffmpegWriters) : writers, temporaryFolders,
                        registry.clock, registry.clock}};
};

// A task that runs while the test moves the fake clock.
class Driven {
public:
    // The driver writes the outcome through pointers to this object's members, so the object has
    // to stay where it is until the task is done. A QCoro task starts at once and runs to its
    // first suspension inside this constructor.
    explicit Driven(QCoro::Task<> task) : m_driver(runtask_detail::driveVoid(std::move(task), &m_error, &m_done)) {}
    bool done() const { return m_done; }
    // Turns the event loop but not the fake clock: a task waiting on a timer needs an advance()
    // first. A failed assertion leaves this helper only, and the test goes on after it.
    void waitUntilDone() {
        ASSERT_TRUE(spinUntil([&] { return m_done; }));
    }
    // Null both while the task runs and after it succeeded, so it says something only once the
    // task is done.
    std::exception_ptr error() const { return m_error; }

private:
    // This flag and the error come before the driver, so their initialisers have run when the task
    // starts. The other way round they would wipe the outcome of a task that finished at once.
    bool m_done = false;
    std::exception_ptr m_error;
    QCoro::Task<> m_driver;
};

// Catches E and what derives from it; another exception leaves through here and fails the test, so
// an empty result means that the call succeeded.
template <typename E>
std::optional<E> failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const E& error) {
        return error;
    }
    return std::nullopt;
}

// Reduces a failure to its kind so it can be compared directly. An error from the writers is not a
// RecorderError and passes through uncaught.
std::optional<RecorderError::Kind> recorderFailure(const std::function<void()>& call) {
    const std::optional<RecorderError> error = failureOf<RecorderError>(call);
    return error ? std::optional(error->kind()) : std::nullopt;
}

} // namespace

// The authorisation is read at every start and never asked for: without it
// neither a start nor the prewarm opens anything.
TEST(Recorder, neverOpensTheMicrophoneWithoutCurrentAccess) {
    RecorderHarness h;
    h.start(u"first.m4a"_s, RecorderFormat::aac);
    runTask(h.recorder.stopRecording());
    // Access is withdrawn after a recording has worked, so a recorder that remembered the earlier
    // grant would open the microphone again and raise the count of opens to 2.
    h.registry.authorization.setStatus(MicrophoneAuthorizationStatus::denied);
    LogCapture log;

    EXPECT_EQ(recorderFailure([&] { h.start(u"second.m4a"_s, RecorderFormat::aac); }),
              RecorderError::Kind::couldNotStartRecording);
    runTask(h.recorder.prewarm());

    // The whole log is compared, so the refusals are also the only thing that the start and the
    // prewarm said.
    EXPECT_EQ(log.lines(), (QStringList {u"Recorder: Refusing to open microphone without current TCC authorization"_s,
                                         u"Recorder: Skipping prewarm - microphone permission not yet granted"_s}));
    EXPECT_EQ(h.tap.opens, 1);
    EXPECT_EQ(h.registry.authorization.prompts(), 0);
    EXPECT_EQ(h.files(), QStringList {u"first.m4a"_s});
}

// Automatic records the default input, even with other microphones about; a
// connected selection records that microphone at its own rate; a selection
// that is gone fails before anything is made. Either path writes the format
// asked for (a WAV request with a chosen microphone used to get AAC).
TEST(Recorder, choosesThePathByTheSelectionAndWritesTheFormatAskedFor) {
    struct Case {
        QString selection;
        RecorderFormat format;
        QString name;
        QString expectedFile;
        AudioFileFormat expectedFormat;
        QString expectedDevice;
        int expectedRate;
        bool expectedCaptureSession;
    };
    const Case cases[] = {
        {u"automatic"_s, RecorderFormat::aac, u"note.m4a"_s, u"note.m4a"_s, AudioFileFormat::m4aAac, u"builtin"_s,
         48'000, false},
        {u"automatic"_s, RecorderFormat::linearPCM, u"note.wav"_s, u"note.wav"_s, AudioFileFormat::wavPcm16,
         u"builtin"_s, 48'000, false},
        {u"usb-mic"_s, RecorderFormat::aac, u"note.m4a"_s, u"note.m4a"_s, AudioFileFormat::m4aAac, u"usb-mic"_s,
         44'100, true},
        {u"usb-mic"_s, RecorderFormat::linearPCM, u"note.wav"_s, u"note.wav"_s, AudioFileFormat::wavPcm16,
         u"usb-mic"_s, 44'100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.selection + u' ' + c.name).toStdString());
        RecorderHarness h;
        h.select(c.selection);
        // The monitor is left with an outdated answer on purpose; the start has to bring it up to
        // date, which is checked after the start.
        h.registry.monitor.setHasPermission(false);

        h.start(c.name, c.format);

        EXPECT_EQ(h.recorder.activeRecordingURL(), h.url(c.expectedFile));
        EXPECT_EQ(h.recorder.isUsingCaptureSession(), c.expectedCaptureSession);
        EXPECT_EQ(h.tap.lastInput.serverName, c.expectedDevice);
        EXPECT_EQ(h.tap.lastInput.sampleRate, c.expectedRate);
        EXPECT_EQ(h.tap.lastInput.channelCount, 1);
        EXPECT_EQ(h.tap.lastOptions.ringBlocks, Recorder::kRingBlocks);
        // A single writer means that the format asked for was made at the first attempt, with no
        // fallback behind it.
        ASSERT_EQ(h.writers.written().size(), 1u);
        // The spec carries a bit rate for AAC only; for WAV the expected value is 0.
        const bool aac = c.expectedFormat == AudioFileFormat::m4aAac;
        EXPECT_EQ(h.writers.written()[0].spec,
                  (AudioFileSpec {c.expectedFormat, c.expectedRate, 1, aac ? Recorder::kAACBitRate : 0}));
        EXPECT_TRUE(h.registry.monitor.hasPermission());

        runTask(h.recorder.stopRecording());
        EXPECT_EQ(h.recorder.activeRecordingURL(), std::nullopt);
        EXPECT_TRUE(h.writers.written()[0].finished);
        EXPECT_EQ(h.tap.openStreams(), 0);
    }

    RecorderHarness h;
    h.select(u"usb-mic"_s);
    // The microphone is removed after it was selected. The built-in one is still there as the
    // default, so no open at all shows that the recorder does not quietly switch to it.
    h.devices.removeDevice(h.usbId);
    LogCapture log;
    EXPECT_EQ(recorderFailure([&] { h.start(u"gone.m4a"_s, RecorderFormat::aac); }),
              RecorderError::Kind::deviceNotAvailable);
    EXPECT_TRUE(log.contains(u"Recorder: Explicitly selected microphone is unavailable"_s));
    EXPECT_EQ(h.tap.opens, 0);
    EXPECT_TRUE(h.files().isEmpty());
}

// A stop, a pause or a second start that comes while a start still waits
// (for its writer, its settle time) acts on the recording that start makes:
// nothing keeps recording after the stop, and the earlier file is finished.
TEST(Recorder, whatComesDuringAStartWaitsForIt) {
    RecorderHarness h;
    // The start runs to its first wait and returns here, so the stop on the next line is called
    // while it is pending. A stop that looked only at the present state would find nothing to end
    // and leave the microphone open.
    Driven start(h.recorder.startRecording(h.url(u"first.m4a"_s), h.delegate, RecorderFormat::aac));
    Driven stop(h.recorder.stopRecording());
    start.waitUntilDone();
    stop.waitUntilDone();
    // Neither call fails: the stop does not cancel the start but lets it finish and then ends its
    // recording.
    EXPECT_EQ(start.error(), nullptr);
    EXPECT_EQ(stop.error(), nullptr);
    EXPECT_EQ(h.recorder.activeRecordingURL(), std::nullopt);
    EXPECT_EQ(h.tap.openStreams(), 0) << "the microphone is closed after the stop";
    ASSERT_EQ(h.writers.written().size(), 1u);
    EXPECT_TRUE(h.writers.written()[0].finished);

    Driven first(h.recorder.startRecording(h.url(u"one.m4a"_s), h.delegate, RecorderFormat::aac));
    // Called while the start is pending, as the stop was; a pause that did not wait would have no
    // stream to cork.
    Driven pause(h.recorder.pauseRecording());
    first.waitUntilDone();
    pause.waitUntilDone();
    EXPECT_TRUE(h.tap.currentIsCorked()) << "the pause reached the recording the start made";
    runTask(h.recorder.resumeRecording());
    EXPECT_FALSE(h.tap.currentIsCorked());

    Driven second(h.recorder.startRecording(h.url(u"two.m4a"_s), h.delegate, RecorderFormat::aac));
    // Two starts are in flight here over the recording of one.m4a. Each later start ends what came
    // before it, so one stream remains open at the end.
    Driven third(h.recorder.startRecording(h.url(u"three.m4a"_s), h.delegate, RecorderFormat::aac));
    second.waitUntilDone();
    third.waitUntilDone();
    EXPECT_EQ(third.error(), nullptr);
    // The list grows over the whole test: index 0 is first.m4a, 1 is one.m4a, 2 is two.m4a and 3
    // is three.m4a, which is still being recorded.
    ASSERT_EQ(h.writers.written().size(), 4u);
    EXPECT_TRUE(h.writers.written()[1].finished) << "the earlier files are finished, not dropped";
    EXPECT_TRUE(h.writers.written()[2].finished);
    EXPECT_EQ(h.recorder.activeRecordingURL(), h.url(u"three.m4a"_s));
    EXPECT_EQ(h.tap.openStreams(), 1);
    runTask(h.recorder.stopRecording());
    EXPECT_TRUE(h.writers.written()[3].finished);

    // The chosen microphone's start waits too (its settle time, its writer).
    h.select(u"usb-mic"_s);
    Driven chosen(h.recorder.startRecording(h.url(u"chosen.m4a"_s), h.delegate, RecorderFormat::aac));
    Driven stopChosen(h.recorder.stopRecording());
    chosen.waitUntilDone();
    stopChosen.waitUntilDone();
    EXPECT_EQ(chosen.error(), nullptr);
    EXPECT_FALSE(h.recorder.isUsingCaptureSession());
    EXPECT_EQ(h.tap.openStreams(), 0) << "the microphone is closed after the stop";
}

// With a chosen microphone and a WAV request the file is a real WAV file
// holding exactly the audio that arrived.
TEST(Recorder, aWavRequestWithAChosenMicrophoneWritesARealWavFile) {
    // The sound is still scripted by the fake tap, so the number of frames is known exactly, while
    // the file itself comes from FFmpeg.
    RecorderHarness h(/*realWriters=*/true);
    h.select(u"usb-mic"_s);
    h.start(u"dictation.wav"_s, RecorderFormat::linearPCM);
    for (int i = 0; i < 10; ++i)
        h.tap.deliver(block(0.25f));
    runTask(h.recorder.stopRecording());

    QFile file(h.file(u"dictation.wav"_s));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A WAV file begins with 4 bytes RIFF, 4 bytes of size and 4 bytes WAVE, so the second tag is
    // read at offset 8. This catches another container under a .wav name.
    const QByteArray header = file.read(12);
    EXPECT_EQ(header.left(4), QByteArray("RIFF"));
    EXPECT_EQ(header.mid(8, 4), QByteArray("WAVE"));
    const std::unique_ptr<MediaAudioReader> reader = FfmpegMediaDecoder::shared().openAudioFile(file.fileName());
    // Ten blocks went in and exactly ten blocks' frames come out: the stop writes what had been
    // delivered and adds no padding.
    EXPECT_EQ(reader->format(), (MediaAudioFormat {44'100, 1, 10 * Recorder::kBlockFrames}));
    EXPECT_EQ(h.files(), QStringList {u"dictation.wav"_s});
}

// The default input's AAC failures fall back to a WAV file beside the
// asked-for one; a start that fails leaves no file of its own behind.
TEST(Recorder, theDefaultInputFallsBackToWavAndAFailedStartLeavesNoFile) {
    struct Case {
        QString what;
        RecorderFormat format;
        std::vector<AudioFileFormat> refused;
        bool streamRefused;
        // No value means that the start has to fail; otherwise it names the file that the recorder
        // ends up with, which need not be the one asked for.
        std::optional<QString> expectedFile;
        QStringList expectedLines;
        QStringList expectedFiles;
    };
    // A refused stream hits the AAC attempt and the WAV attempt alike, so that row has two log
    // lines and no file. A refused AAC encoder leaves WAV free, so that start succeeds.
    const Case cases[] = {
        {u"aac encoder refused"_s, RecorderFormat::aac, {AudioFileFormat::m4aAac}, false, u"take.wav"_s,
         {u"Recorder: AAC failed (encoder scripted refusal), falling back to LPCM → take.wav"_s}, {u"take.wav"_s}},
        {u"stream refused"_s, RecorderFormat::aac, {}, true, std::nullopt,
         {u"Recorder: AAC failed (couldNotStartRecording), falling back to LPCM → take.wav"_s,
          u"Recorder: LPCM fallback also failed"_s},
         {}},
        {u"pcm refused"_s, RecorderFormat::linearPCM, {AudioFileFormat::wavPcm16}, false, std::nullopt,
         {u"Recorder: LPCM recording failed: encoder scripted refusal"_s}, {}},
        {u"pcm stream refused"_s, RecorderFormat::linearPCM, {}, true, std::nullopt,
         {u"Recorder: LPCM recording failed: couldNotStartRecording"_s}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        RecorderHarness h;
        for (const AudioFileFormat format : c.refused)
            h.writers.refuse(format, AudioFileWriteError::Kind::encoder);
        if (c.streamRefused)
            h.tap.refuseOpen = AudioInputTapError::Kind::startFailed;
        // The name carries the suffix of the requested format; the fallback turns take.m4a into
        // take.wav in the same folder.
        const QString asked = c.format == RecorderFormat::aac ? u"take.m4a"_s : u"take.wav"_s;
        LogCapture log;

        const std::optional<RecorderError::Kind> failure = recorderFailure([&] { h.start(asked, c.format); });

        EXPECT_EQ(failure.has_value(), !c.expectedFile.has_value());
        EXPECT_EQ(h.recorder.activeRecordingURL(),
                  c.expectedFile ? std::optional(h.url(*c.expectedFile)) : std::nullopt);
        QStringList lines;
        // Only lines about failures are kept, so the recorder's other messages do not matter here,
        // while the wording and order of these do.
        for (const QString& line : log.lines()) {
            if (line.contains(u"failed"_s, Qt::CaseInsensitive))
                lines.append(line);
        }
        EXPECT_EQ(lines, c.expectedLines);
        // The folder is read as well as the recorder's state, so a rejected attempt that left its
        // take.m4a behind would be noticed.
        EXPECT_EQ(h.files(), c.expectedFiles);
    }

    // When not even the WAV file can be made, the writer's own error arrives.
    RecorderHarness h;
    h.writers.refuse(AudioFileFormat::m4aAac, AudioFileWriteError::Kind::encoder);
    h.writers.refuse(AudioFileFormat::wavPcm16, AudioFileWriteError::Kind::file);
    // The two formats are refused with different kinds, which shows whose error comes out: file
    // belongs to the WAV attempt, encoder would be that of the AAC one. A direct WAV request
    // refused by its encoder ends as a RecorderError instead.
    const std::optional<AudioFileWriteError> error =
        failureOf<AudioFileWriteError>([&] { h.start(u"take.m4a"_s, RecorderFormat::aac); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), AudioFileWriteError::Kind::file);
}

// The chosen microphone's path: AAC that cannot be set up falls back to WAV;
// when that fails too the session is torn down and the start fails. An
// encoder that refuses the format fails the start as such; its own detail is
// on the line before.
TEST(Recorder, theChosenMicrophoneFallsBackToWavAndTearsDownWhenThatFails) {
    struct Case {
        RecorderFormat format;
        std::vector<AudioFileFormat> refused;
        std::optional<QString> expectedFile;
        QStringList expectedLines;
    };
    // An encoder refusal gives two lines, one from making the writer and one from the path that
    // gave up on it. The tear-down line belongs only to rows where the last format failed too; a
    // fallback that works keeps the session.
    const Case cases[] = {
        {RecorderFormat::aac,
         {AudioFileFormat::m4aAac},
         u"take.wav"_s,
         {u"Recorder: ❌ Failed to create AAC writer input: encoder scripted refusal"_s,
          u"Recorder: CaptureSession AAC failed (couldNotStartRecording), falling back to LPCM/WAV"_s}},
        {RecorderFormat::aac,
         {AudioFileFormat::m4aAac, AudioFileFormat::wavPcm16},
         std::nullopt,
         {u"Recorder: ❌ Failed to create AAC writer input: encoder scripted refusal"_s,
          u"Recorder: CaptureSession AAC failed (couldNotStartRecording), falling back to LPCM/WAV"_s,
          u"Recorder: ❌ Failed to create LPCM writer input: encoder scripted refusal"_s,
          u"Recorder: CaptureSession LPCM fallback also failed: couldNotStartRecording"_s,
          u"Recorder: Stopped capture session and removed all inputs/outputs"_s,
          u"Recorder: Explicit microphone failed: couldNotStartRecording"_s}},
        {RecorderFormat::linearPCM,
         {AudioFileFormat::wavPcm16},
         std::nullopt,
         {u"Recorder: ❌ Failed to create LPCM writer input: encoder scripted refusal"_s,
          u"Recorder: CaptureSession LPCM failed: couldNotStartRecording"_s,
          u"Recorder: Stopped capture session and removed all inputs/outputs"_s,
          u"Recorder: Explicit microphone failed: couldNotStartRecording"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expectedLines.last().toStdString());
        RecorderHarness h;
        h.select(u"usb-mic"_s);
        for (const AudioFileFormat format : c.refused)
            h.writers.refuse(format, AudioFileWriteError::Kind::encoder);
        LogCapture log;

        // The encoder's refusal must come out as a RecorderError; the writer's own type would pass
        // through this helper and fail the test.
        const std::optional<RecorderError::Kind> failure = recorderFailure(
            [&] { h.start(c.format == RecorderFormat::aac ? u"take.m4a"_s : u"take.wav"_s, c.format); });

        EXPECT_EQ(failure, c.expectedFile ? std::nullopt : std::optional(RecorderError::Kind::couldNotStartRecording));
        QStringList lines;
        for (const QString& line : log.lines()) {
            // The tear-down line is taken in too, so its place is checked: after the last format's
            // failure and before the start's own.
            if (line.contains(u"failed"_s, Qt::CaseInsensitive) || line.contains(u"Stopped"_s))
                lines.append(line);
        }
        EXPECT_EQ(lines, c.expectedLines);
        EXPECT_EQ(h.files(), c.expectedFile ? QStringList {*c.expectedFile} : QStringList {});
        EXPECT_EQ(h.recorder.isUsingCaptureSession(), c.expectedFile.has_value());
        // After a successful fallback one stream is open, so the refused AAC attempt did not leave
        // a second one.
        EXPECT_EQ(h.tap.openStreams(), c.expectedFile ? 1 : 0);
    }
}

// The start waits 200 ms for the stream: a stream that is running by then
// counts as started, one that is not fails the start with nothing left.
TEST(Recorder, aStreamThatDoesNotReportItsStartCountsOnlyWhenRunningAfterTheWait) {
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running);
        RecorderHarness h;
        h.select(u"usb-mic"_s);
        // The stream opens but does not report its start, so the outcome hangs on whether it is
        // found running when the wait ends.
        h.tap.startsOnOpen = false;
        h.tap.runsOnOpen = running;
        Driven start(h.recorder.startRecording(h.url(u"take.m4a"_s), h.delegate, RecorderFormat::aac));
        // The clock is moved only once the stream is open, so the whole advance counts against the
        // wait for it.
        ASSERT_TRUE(spinUntil([&] { return h.tap.opens == 1; }));
        h.registry.clock.advance(std::chrono::milliseconds(199));
        // Gives a start that ended too early the chance to show: 199 ms have passed, one short of
        // the limit, and it must still be waiting.
        QCoreApplication::processEvents();
        EXPECT_FALSE(start.done());

        h.registry.clock.advance(std::chrono::milliseconds(1));
        start.waitUntilDone();

        if (running) {
            EXPECT_EQ(start.error(), nullptr);
            EXPECT_TRUE(h.recorder.isUsingCaptureSession());
            EXPECT_EQ(h.files(), QStringList {u"take.m4a"_s});
        } else {
            // The stored exception is thrown again so that the helper can read its kind.
            EXPECT_EQ(recorderFailure([&] { std::rethrow_exception(start.error()); }),
                      RecorderError::Kind::deviceNotAvailable);
            EXPECT_FALSE(h.recorder.isUsingCaptureSession());
            EXPECT_EQ(h.recorder.activeRecordingURL(), std::nullopt);
            // The file had been begun for this stream, so the failed start has to remove it as
            // well as close the stream.
            EXPECT_TRUE(h.files().isEmpty());
            EXPECT_EQ(h.tap.openStreams(), 0);
        }
    }
}

// A new session is never built within 0.15 s of the last tear-down; a start
// later than that does not wait; a cancelled wait builds nothing.
TEST(Recorder, aStartRightAfterATearDownWaitsForTheAudioSubsystem) {
    RecorderHarness h;
    h.select(u"usb-mic"_s);
    h.start(u"one.m4a"_s, RecorderFormat::aac);
    runTask(h.recorder.stopRecording());
    // 50 of the 150 ms have passed since the tear-down, which leaves the 100 ms that the log line
    // reports.
    h.registry.clock.advance(std::chrono::milliseconds(50));
    LogCapture log;

    // Other parts may have timers of their own pending, so the recorder's wait is recognised as
    // one more than before.
    const int timers = h.registry.clock.pendingTimerCount();
    Driven second(h.recorder.startRecording(h.url(u"two.m4a"_s), h.delegate, RecorderFormat::aac));
    ASSERT_TRUE(spinUntil([&] { return h.registry.clock.pendingTimerCount() == timers + 1; }));
    // 50 + 99 = 149 ms after the tear-down, one short of the limit, so the only open so far is
    // still that of the first recording.
    h.registry.clock.advance(std::chrono::milliseconds(99));
    QCoreApplication::processEvents();
    EXPECT_EQ(h.tap.opens, 1);
    // Timers round up to whole milliseconds.
    h.registry.clock.advance(std::chrono::milliseconds(2));
    second.waitUntilDone();
    EXPECT_EQ(second.error(), nullptr);
    EXPECT_TRUE(log.contains(u"Recorder: Waited 100ms for audio subsystem (elapsed: 50ms)"_s))
        << log.lines().join(u'\n').toStdString();

    runTask(h.recorder.stopRecording());
    // 151 ms is past the limit, so this start completes without another advance of the clock. The
    // log is cleared next, so that the earlier wait line is not counted.
    h.registry.clock.advance(std::chrono::milliseconds(151));
    log.clear();
    h.start(u"three.m4a"_s, RecorderFormat::aac);
    EXPECT_EQ(log.countStartingWith(u"Recorder: Waited"_s), 0);

    runTask(h.recorder.stopRecording());
    std::stop_source stop;
    // No time passes after the last stop, so the fourth start has to wait. The count is taken now
    // to show that the cancelled wait does not get as far as a writer.
    const int creations = h.writers.creations();
    Driven cancelled(h.recorder.startRecording(h.url(u"four.m4a"_s), h.delegate, RecorderFormat::aac, stop.get_token()));
    // Lets the start settle into its wait before the stop is requested. The clock stays put from
    // here on, so only the request can end it.
    QCoreApplication::processEvents();
    stop.request_stop();
    cancelled.waitUntilDone();
    // The cancellation keeps its own type, so a caller can tell it from a microphone that failed.
    EXPECT_TRUE(failureOf<CancelledError>([&] { std::rethrow_exception(cancelled.error()); }).has_value());
    // The three opens are those of one.m4a, two.m4a and three.m4a.
    EXPECT_EQ(h.tap.opens, 3);
    EXPECT_EQ(h.writers.creations(), creations);
}

// Audio that arrives while paused or after the stop began is not written, so
// the file has no gap for the pause; the stream is corked meanwhile.
TEST(Recorder, aPauseLeavesNoGapAndLateBlocksAreDropped) {
    for (const QString& selection : {u"automatic"_s, u"usb-mic"_s}) {
        SCOPED_TRACE(selection.toStdString());
        RecorderHarness h;
        h.select(selection);
        h.start(u"take.m4a"_s, RecorderFormat::aac);

        // The values mark the deliveries: 0.1 before the pause, 0.2 during it, 0.3 after the
        // resume and 0.4 after the stop. Only 0.1 and 0.3 may reach the file.
        h.tap.deliver(block(0.1f));
        runTask(h.recorder.pauseRecording());
        EXPECT_TRUE(h.tap.currentIsCorked());
        h.tap.deliver(block(0.2f));
        // Time passes during the pause, so a recorder that filled the gap by the clock would write
        // more than the two blocks.
        h.registry.clock.advance(10.0);
        runTask(h.recorder.resumeRecording());
        EXPECT_FALSE(h.tap.currentIsCorked());
        h.tap.deliver(block(0.3f));
        runTask(h.recorder.stopRecording());
        h.tap.deliver(block(0.4f));

        // The block after the resume follows directly on the one before the pause, which makes two
        // blocks of samples with no silence between them.
        std::vector<float> expected = block(0.1f);
        const std::vector<float> after = block(0.3f);
        expected.insert(expected.end(), after.begin(), after.end());
        ASSERT_EQ(h.writers.written().size(), 1u);
        EXPECT_EQ(h.writers.written()[0].samples, expected);
        EXPECT_TRUE(h.writers.written()[0].finished);
    }
}

// A chosen microphone that goes while recording tears the session down,
// finishes the file and tells the owner once; the default input's end is
// told to its delegate.
TEST(Recorder, aMicrophoneThatGoesWhileRecordingEndsTheRecordingAndTellsTheOwnerOnce) {
    RecorderHarness h;
    h.select(u"usb-mic"_s);
    // A counter and not a flag, because a second notice for the same loss has to be noticed as
    // well.
    int interruptions = 0;
    h.recorder.onCaptureSessionInterrupted = [&] { ++interruptions; };
    h.start(u"take.m4a"_s, RecorderFormat::aac);
    h.tap.deliver(block(0.5f));
    LogCapture log;

    h.tap.endCurrent(u"Entity killed"_s);
    ASSERT_TRUE(spinUntil([&] { return interruptions == 1; }));

    // The order matters: the cause is logged first, then the session is torn down, then the file
    // is finished. The reason given by the tap is passed on unchanged.
    EXPECT_EQ(log.lines(), (QStringList {u"Recorder: Capture session runtime error: Entity killed"_s,
                                         u"Recorder: Stopped capture session and removed all inputs/outputs"_s,
                                         u"Recorder: Finished writing audio file"_s}));
    EXPECT_FALSE(h.recorder.isUsingCaptureSession());
    EXPECT_EQ(h.recorder.activeRecordingURL(), std::nullopt);
    EXPECT_EQ(h.tap.openStreams(), 0);
    EXPECT_TRUE(h.writers.written()[0].finished);
    // The block that arrived before the microphone went is still in the file.
    EXPECT_EQ(h.writers.written()[0].samples.size(), size_t(Recorder::kBlockFrames));
    // The handler is given up once it has been used. The second end and the clean-up below
    // therefore find nobody to call, and the count stays at 1.
    EXPECT_FALSE(h.recorder.onCaptureSessionInterrupted);
    h.tap.endCurrent(u"Entity killed"_s);
    runTask(h.recorder.cleanupCaptureSession());
    EXPECT_EQ(interruptions, 1);

    // The same event on the automatic path: the delegate hears that the recording ended without
    // success, and the file is finished all the same.
    RecorderHarness automatic;
    automatic.start(u"default.m4a"_s, RecorderFormat::aac);
    automatic.tap.endCurrent(u"Entity killed"_s);
    ASSERT_TRUE(spinUntil([&] { return !automatic.delegate.calls.isEmpty(); }));
    EXPECT_EQ(automatic.delegate.calls, QStringList {u"finished(false)"_s});
    EXPECT_EQ(automatic.recorder.activeRecordingURL(), std::nullopt);
    EXPECT_TRUE(automatic.writers.written()[0].finished);
}

// A file that cannot be written any more (a full disk) keeps what it had:
// the chosen microphone's tear-down reports the writer's failure, the
// default input tells its delegate at once and at the stop.
TEST(Recorder, aWriteFailureIsReportedAndLaterAudioIsDropped) {
    RecorderHarness chosen;
    chosen.select(u"usb-mic"_s);
    // The writer takes one block and fails from then on. Of the three blocks delivered, the first
    // is kept, the second meets the failure and the third comes after it.
    chosen.writers.failWritesAfter(Recorder::kBlockFrames);
    chosen.start(u"take.m4a"_s, RecorderFormat::aac);
    chosen.tap.deliver(block(0.5f));
    chosen.tap.deliver(block(0.5f));
    chosen.tap.deliver(block(0.5f));
    // Capturing begins after the failed write, so the line found is one logged by the stop and its
    // tear-down.
    LogCapture log;
    runTask(chosen.recorder.stopRecording());
    EXPECT_TRUE(log.contains(u"Recorder: Asset writer failed with error: file step=write errno=ENOSPC"_s))
        << log.lines().join(u'\n').toStdString();
    EXPECT_EQ(chosen.writers.written()[0].samples.size(), size_t(Recorder::kBlockFrames));

    RecorderHarness automatic;
    automatic.writers.failWritesAfter(Recorder::kBlockFrames);
    automatic.start(u"take.m4a"_s, RecorderFormat::aac);
    automatic.tap.deliver(block(0.5f));
    automatic.tap.deliver(block(0.5f));
    // The delegate hears of the failure while the recording is still on. The third block is
    // delivered only after that, and must not bring a second encodeError.
    ASSERT_TRUE(spinUntil([&] { return !automatic.delegate.calls.isEmpty(); }));
    automatic.tap.deliver(block(0.5f));
    runTask(automatic.recorder.stopRecording());
    // The encode error came with the failed write; the unsuccessful finish is added by the stop.
    EXPECT_EQ(automatic.delegate.calls,
              (QStringList {u"encodeError(file step=write errno=ENOSPC)"_s, u"finished(false)"_s}));
}

// The prewarm's throw-away file lives in the private temporary folder and is
// gone afterwards, whether the prewarm worked or not.
TEST(Recorder, aPrewarmLeavesNoFileOnAnyPath) {
    struct Case {
        QString what;
        // Puts one obstacle in the harness before the prewarm runs; the first row changes nothing.
        std::function<void(RecorderHarness&)> arrange;
        QString expectedLastLine;
    };
    // With the input refused or absent, the sample rate line stays the last one: the prewarm ends
    // without a failure line of its own. Failures of the writer and of the folder are logged as
    // such.
    const Case cases[] = {
        {u"works"_s, [](RecorderHarness&) {}, u"Recorder: Pre-warmed and released (hardware ready)"_s},
        {u"input refuses"_s, [](RecorderHarness& h) { h.tap.refuseOpen = AudioInputTapError::Kind::startFailed; },
         u"Recorder: Prewarm using device sample rate: 48000.0 Hz"_s},
        {u"no default input"_s, [](RecorderHarness& h) { h.tap.defaultInputValue.reset(); },
         u"Recorder: Prewarm using device sample rate: 48000.0 Hz"_s},
        {u"writer refuses"_s,
         [](RecorderHarness& h) { h.writers.refuse(AudioFileFormat::wavPcm16, AudioFileWriteError::Kind::file); },
         u"Recorder: Pre-warm failed: file scripted refusal"_s},
        {u"no temporary folder"_s, [](RecorderHarness& h) { h.temporaryFolders.unavailable = true; },
         u"Recorder: Pre-warm failed: kind=unavailable errno=ENOSPC path=/…/"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        RecorderHarness h;
        c.arrange(h);
        LogCapture log;

        // Each row must return normally: an exception from the prewarm would come out of runTask
        // and fail the test, so its failures may show in the log only.
        runTask(h.recorder.prewarm());

        EXPECT_EQ(log.lines().first(), u"Recorder: Default input device sample rate: 48000.0 Hz"_s);
        // The expected text is the beginning of the line, so what follows it may vary.
        EXPECT_TRUE(log.lines().last().startsWith(c.expectedLastLine)) << log.lines().last().toStdString();
        EXPECT_TRUE(h.temporaryFiles().isEmpty()) << h.temporaryFiles().join(u',').toStdString();
        EXPECT_EQ(h.tap.openStreams(), 0);
        // Checks the writers the row got to; where none was made the loop has nothing to do. A
        // throw-away file outside the private folder would show here even if it had been deleted.
        for (const FakeAudioFileWriters::Written& written : h.writers.written()) {
            EXPECT_TRUE(written.path.startsWith(h.temporaryRoot.path() + u"/Recorder/prewarm_"_s));
            EXPECT_TRUE(written.path.endsWith(u".wav"_s));
        }
    }
}

TEST(Recorder, newRecordingsAreNamedInThePrivateTemporaryFolder) {
    TempDir root;
    FakeTemporaryFolders folders(root.path());
    const QUrl first = newTemporaryRecordingURL(folders, RecorderFormat::aac);
    const QUrl second = newTemporaryRecordingURL(folders, RecorderFormat::linearPCM);
    // The recordings share the folder that the prewarm uses, directly under the temporary root.
    EXPECT_EQ(QFileInfo(first.toLocalFile()).path(), root.path() + u"/Recorder"_s);
    EXPECT_TRUE(first.fileName().startsWith(u"recording_"_s));
    EXPECT_TRUE(first.fileName().endsWith(u".m4a"_s));
    EXPECT_TRUE(second.fileName().endsWith(u".wav"_s));
    // Both suffixes are four characters with the dot, so cutting them off compares the names
    // proper. Two recordings must differ there and not just in their format.
    EXPECT_NE(first.fileName().chopped(4), second.fileName().chopped(4));
}
