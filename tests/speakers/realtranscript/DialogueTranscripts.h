#pragma once

#include "core/LinuxFileOps.h"
#include "platform/media/FfmpegAudioFileWriters.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "platform/speech/PocketSphinxSpeechAnalyzers.h"
#include "recognition/applespeech/AppleSpeechMeetingLiveInputStatus.h"
#include "recognition/applespeech/AppleSpeechTranscriberEngine.h"
#include "recognition/virevid/AccumulatedSegment.h"
#include "recognition/virevid/VirevidTranscriptText.h"

#include "fakes/platform/FakeOsFeatures.h"
#include "fakes/platform/FakeTemporaryFolders.h"
#include "fakes/platform/speech/FakeSystemSpeechLocales.h"
#include "support/RunTask.h"
#include "support/TempDir.h"

#include <QFile>
#include <QString>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <vector>

#if defined(MURMURSCRIBE_HAVE_VIREVID_LIBRARY) && __has_include("virevid-model-gen/VirevidModelFiles.h")
#include "runtimes/virevid/VirevidCppRuntime.h"
#include "virevid-model-gen/VirevidModelFiles.h"
#define MURMUR_REAL_TRANSCRIPT_VIREVID 1
#endif

// Timed transcripts of a recording in the engines' own line format, from
// the recognisers a user has without a download: the system speech engine
// over PocketSphinx, and the Virevid library over a generated model whose
// weights are random (its words mean nothing; its lines and times are the
// library's own).
namespace DialogueTranscripts {

// The system speech engine's timed text of an audio file.
inline QString pocketSphinxTimedText(const QString& path) {
    constexpr auto kLong = std::chrono::seconds(120);
    const QString locale = QStringLiteral("en_US");
    PocketSphinxSpeechAnalyzers::Settings settings;
    settings.modelRoot = PocketSphinxSpeechAnalyzers::defaultModelRoot();
    settings.modelCheckerPath = QStringLiteral(MURMUR_SPEECH_MODEL_CHECKER);
    FakeOsFeatures os;
    FakeSystemSpeechLocales locales;
    PocketSphinxSpeechAnalyzers analyzers(settings, FfmpegMediaDecoder::shared());
    TempDir temp;
    FakeTemporaryFolders folders(temp.path());
    LinuxFileOps files;
    FfmpegAudioFileWriters writers(files);
    AppleSpeechMeetingLiveInputStatus inputStatus;
    AppleSpeechTranscriberEngine engine({os, locales, analyzers, folders, writers, files, &inputStatus});
    runTask(engine.prewarm(locale), kLong);
    return runTask(engine.transcribeFile(path, locale, QUuid::createUuid(), false), kLong).timestampedText;
}

#ifdef MURMUR_REAL_TRANSCRIPT_VIREVID
inline constexpr bool kHaveVirevid = true;

// The Virevid library's timed text of 16 kHz mono samples, one greedy pass
// on two threads over a tiny generated model, written as the engine writes
// a run's timed text. A random model writes a few characters per line; on
// the machines tried, this seed's lines over the dialogue run across voice
// changes, last no time at all, and repeat one another's times.
inline QString virevidTimedText(const QString& folder, const std::vector<float>& samples) {
    constexpr std::uint64_t seed = 7;
    const std::string model = QFile::encodeName(folder + QStringLiteral("/ggml-tiny-random.bin")).toStdString();
    writeVirevidSpeechModel(model, VirevidSpeechModelShape::tiny(), seed);
    VirevidCppRuntime runtime;
    VirevidCppContext* context =
        runtime.virevid_init_from_file_with_params_no_state(model.c_str(), runtime.virevid_context_default_params());
    if (context == nullptr)
        return {};
    VirevidCppState* state = runtime.virevid_init_state(context);
    std::vector<AccumulatedSegment> segments;
    if (state != nullptr) {
        VirevidFullParams params = runtime.virevid_full_default_params(VIREVID_SAMPLING_GREEDY);
        params.n_threads = 2;
        params.language = "en";
        params.temperature_inc = 0.0f;
        if (runtime.virevid_full_with_state(context, state, params, samples.data(), int(samples.size())) == 0) {
            const int count = runtime.virevid_full_n_segments_from_state(state);
            for (int i = 0; i < count; ++i)
                segments.push_back({QString::fromUtf8(runtime.virevid_full_get_segment_text_from_state(state, i)),
                                    runtime.virevid_full_get_segment_t0_from_state(state, i),
                                    runtime.virevid_full_get_segment_t1_from_state(state, i),
                                    runtime.virevid_full_get_segment_no_speech_prob_from_state(state, i)});
        }
        runtime.virevid_free_state(state);
    }
    runtime.virevid_free(context);
    return VirevidTranscriptText::timestampedTranscriptionText(segments);
}
#else
inline constexpr bool kHaveVirevid = false;

inline QString virevidTimedText(const QString&, const std::vector<float>&) {
    return {};
}
#endif

} // namespace DialogueTranscripts
