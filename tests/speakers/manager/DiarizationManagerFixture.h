#pragma once

#include "audio/normalize/NormalizedAudioSource.h"
#include "core/LinuxFileOps.h"
#include "fakes/runtimes/speakermodel/ToySpeakerModelRuntime.h"
#include "fakes/core/FakeClock.h"
#include "fakes/audio/FakeIdleSystemSleepHold.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/FakeVolumeCapacity.h"
#include "fakes/speakers/Nemotron3ModelArchive.h"
#include "library/record/MediaAudioDurationReader.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/tempdir/PrivateTemporaryFolders.h"
#include "recognition/dispatch/TranscriptionOperationGate.h"
#include "runtimes/speakermodel/SpeakerModelRuntime.h"
#include "speakers/DiarizationAudio.h"
#include "speakers/DiarizationManager.h"
#include "speakers/alignment/MeetingSpeakerRebuild.h"
#include "speakers/store/Nemotron3ModelStore.h"
#include "speakers/store/SpeakerModelLastCheck.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDateTime>

#include <memory>
#include <optional>

// A manager over the real store in a temporary Application Support folder,
// the real normaliser, and a runtime and model description the test chooses. The store's
// file calls go through `files`, the manager's own file check through
// `checkFiles`, so that a test can fault one without the other; both count
// their calls.
struct DiarizationManagerParts {
    DiarizationManagerParts(SpeakerModelRuntime& runtime, std::optional<Nemotron3ModelSpec> spec,
                            ResumableTransferOptions options = {},
                            std::optional<DiarizationManager::OnnxSpeakers> onnx = std::nullopt)
        : store(files, clock, dir.file(QStringLiteral("support")), std::move(options)),
          manager(DiarizationManager::Services{store, runtime, settings, checkFiles, lastCheck, clock, audio,
                                               std::move(spec), gate, &sleepHold, &durations, fixedSystemInfo(),
                                               std::move(onnx)}) {}

    // What the receipts of these tests record about the program and machine.
    static DiarizationSystemInfo fixedSystemInfo() {
        return {QStringLiteral("1.2.3"), QStringLiteral("45"), QStringLiteral("x86_64"),
                QStringLiteral("Debian GNU/Linux 12 (bookworm)"), 24ull << 30,
                QStringLiteral("0123456789abcdef0123456789abcdef01234567"),
                QStringLiteral("fedcba9876543210fedcba9876543210fedcba98"), QStringLiteral("whisper.cpp@v1.7.6")};
    }

    TempDir dir;
    FaultInjectingFileOps files;
    FaultInjectingFileOps checkFiles;
    FakeClock clock{static_cast<double>(QDateTime::currentSecsSinceEpoch())};
    FakeSettingsStore settings;
    SpeakerModelLastCheck lastCheck;
    Nemotron3ModelStore store;
    LinuxFileOps audioFiles;
    PrivateTemporaryFolders folders{audioFiles, dir.file(QStringLiteral("private"))};
    FakeVolumeCapacity capacity;
    NormalizedAudioSource normalizer{FfmpegMediaDecoder::shared(), audioFiles, folders, capacity, clock};
    DiarizationAudioMaterializer audio{FfmpegMediaDecoder::shared(), normalizer};
    // The real gate on the fake clock, holding no sleep of its own.
    TranscriptionOperationGate gate{clock, clock, nullptr};
    FakeIdleSystemSleepHold sleepHold;
    MediaAudioDurationReader durations{FfmpegMediaDecoder::shared()};
    DiarizationManager manager;
};

// The toy speaker model written into `dir`, zipped and served by `server`
// at `archivePath`; the model description that lists that archive.
inline Nemotron3ModelSpec serveToySpeakerModel(const TempDir& dir, LoopbackHttpServer& server,
                                               const QString& archivePath) {
    writeToySpeakerModel(dir.file(QStringLiteral("source")));
    Nemotron3ModelSpec spec = zipNemotron3ModelArchive(dir.file(QStringLiteral("source")),
                                                       dir.file(QStringLiteral("archive.zip")), server.url(archivePath));
    LoopbackHttpServer::Resource resource;
    resource.file = dir.file(QStringLiteral("archive.zip"));
    resource.etag = "\"toy\"";
    server.serveResource(archivePath, resource);
    return spec;
}

// A meeting's two tracks over the tone speakers (see writeTwoToneSpeakers):
// the microphone's line over [1, 3) s, the other side's over [4, 6) s.
inline QList<MeetingSpeakerSourceSegment> twoTrackMeetingTranscript() {
    return {MeetingSpeakerSourceSegment{QUuid::createUuid(), true, 1.0, 3.0, QStringLiteral("Good morning to all."),
                                        {TimedText{QStringLiteral("Good morning to all."), 1.0, 3.0}}},
            MeetingSpeakerSourceSegment{QUuid::createUuid(), false, 4.0, 6.0,
                                        QStringLiteral("Morning, thanks for joining."),
                                        {TimedText{QStringLiteral("Morning, thanks for joining."), 4.0, 6.0}}}};
}

// Delivers what was posted to the GUI thread so far, the manager's progress
// and unpack notices among it.
inline void deliverPostedEvents() {
    QCoreApplication::sendPostedEvents();
}
