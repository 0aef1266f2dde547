#pragma once

// Whether the speaker model is installed and verified in its folder. A check
// that cannot read or verify the model's files answers false.
class SpeakerModelInstallation {
public:
    virtual ~SpeakerModelInstallation() = default;
    virtual bool isInstalled() const = 0;
};
