#pragma once

#include "speakers/SpeakerModelInstallation.h"

// Until the speaker model store exists: no model is installed.
class NullSpeakerModelInstallation final : public SpeakerModelInstallation {
public:
    bool isInstalled() const override { return false; }
};
