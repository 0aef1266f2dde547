/*
 * Sets up the transcriber engine over fake OS features, locales and analysers, with the file
 * operations and audio writers working in a temporary folder. A test queues a script, runs an
 * engine task, then examines the analysers that were made or the error that engineErrorOf hands
 * back.
 */
#pragma once

#include "core/LinuxFileOps.h"
#include "platform/media/FfmpegAudioFileWriters.h"
#include "recognition/applespeech/AppleSpeechMeetingLiveInputStatus.h"
#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"
#include "recognition/applespeech/AppleSpeechTranscriptionError.h"

#include "fakes/platform/FakeOsFeatures.h"
#include "fakes/platform/FakeTemporaryFolders.h"
#include "fakes/platform/speech/FakeSpeechAnalyzers.h"
#include "fakes/platform/speech/FakeSystemSpeechLocales.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <optional>

inline const QString kLocale = QStringLiteral("en_US");

QCoro::Task<> ignoreUpdate(AppleSpeechLiveTranscriptionUpdate);

// The engine over fake analysers and locales, with real chunk files in a
// folder of the test's.
struct AppleSpeechEngineFixture {
    // Declaration order matters: folders needs temp, writers needs files, and engine needs the
    // members above it. Destruction runs in reverse, so the engine goes before what it was given.
    FakeOsFeatures os;
    FakeSystemSpeechLocales locales;
    FakeSpeechAnalyzers analyzers;
    TempDir temp;
    FakeTemporaryFolders folders{temp.path()};
    LinuxFileOps files;
    FfmpegAudioFileWriters writers{files};
    AppleSpeechMeetingLiveInputStatus inputStatus;
    AppleSpeechTranscriberEngine engine{{os, locales, analyzers, folders, writers, files, &inputStatus}};

    static SpeechTranscriberResult finalResult(const QString& text, double start, double duration) {
        return {text, true, start, duration};
    }
    static SpeechTranscriberResult partialResult(const QString& text) { return {text, false, 0, 0}; }

    // Returns the queued entry itself, not a copy, so a test can go on changing the script after
    // this call.
    FakeSpeechAnalyzers::Script& script(std::vector<SpeechTranscriberResult> results = {}) {
        FakeSpeechAnalyzers::Script next;
        next.results = std::move(results);
        analyzers.scripts.push_back(std::move(next));
        return analyzers.scripts.back();
    }
    std::shared_ptr<FakeSpeechAnalyzers::Analyzer> lastAnalyzer() const {
        return analyzers.analyzers.empty() ? nullptr : analyzers.analyzers.back();
    }
    // Tests for at least n, so a wait on it still ends if more analysers appear between two looks.
    bool analyzerCount(std::size_t n) const { return analyzers.analyzers.size() >= n; }
};

// The engine's error of a task that must fail with one; fails the test when
// the task succeeds or throws anything else.
template <typename T>
std::optional<AppleSpeechTranscriptionError> engineErrorOf(QCoro::Task<T> task) {
    try {
        runTask(std::move(task));
    } catch (const AppleSpeechTranscriptionError& error) {
        return error;
    } catch (const std::exception& other) {
        ADD_FAILURE() << "unexpected error: " << other.what();
        return std::nullopt;
    }
    ADD_FAILURE() << "the task succeeded";
    return std::nullopt;
}

// The payload must match exactly: leaving it out asks for an error with an empty payload, not for
// any payload.
inline bool isError(const std::optional<AppleSpeechTranscriptionError>& error, AppleSpeechTranscriptionError::Kind kind,
                    const QString& payload = {}) {
    return error && error->kind() == kind && error->payload() == payload;
}
