#pragma once

#include "speakers/store/SpeakerModelInstallation.h"

class OnnxSpeakerModelFiles;

// The speaker model counts as installed when both ONNX files are there as
// their verified marker vouches. Blocking: it reads the folder.
class OnnxSpeakerModelInstallation final : public SpeakerModelInstallation {
public:
    explicit OnnxSpeakerModelInstallation(const OnnxSpeakerModelFiles& files) : m_files(files) {}
    bool isInstalled() const override;

private:
    const OnnxSpeakerModelFiles& m_files;
};
