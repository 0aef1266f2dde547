#pragma once

#include "runtimes/onnxspeech/SpeakerDiarizationRunner.h"
#include "runtimes/onnxspeech/client/LocalSpeechRunner.h"

#include <QString>

// Runs speaker diarization in a murmurscribe-speech-runner process of its
// own, the one the speech models use, with the same bounds: a load gets the
// load bound, a diarization the transcription bound and the recording's
// length times the factor.
class LocalSpeakerDiarizationRunner final : public SpeakerDiarizationRunner {
public:
    explicit LocalSpeakerDiarizationRunner(QString runnerProgram = LocalSpeechRunner::defaultRunnerProgram(),
                                           SpeechRunnerBounds bounds = {});

    bool isAvailable() const override { return true; }
    std::unique_ptr<LoadedSpeakerDiarizationModel> loadSpeakerDiarization(
        const SpeakerDiarizationLoadOptions& options) override;

private:
    QString m_program;
    SpeechRunnerBounds m_bounds;
};
