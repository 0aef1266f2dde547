#pragma once

#include "speakers/store/Nemotron3ModelSpec.h"
#include "speakers/store/SpeakerModelInstallation.h"

#include <optional>

class Nemotron3ModelStore;

// The speaker model counts as installed when the store's folder holds the
// verified model build the program pins; with none pinned it never does, and no
// file is read.
class Nemotron3SpeakerModelInstallation final : public SpeakerModelInstallation {
public:
    Nemotron3SpeakerModelInstallation(Nemotron3ModelStore& store, std::optional<Nemotron3ModelSpec> spec);

    bool isInstalled() const override;

private:
    Nemotron3ModelStore& m_store;
    std::optional<Nemotron3ModelSpec> m_spec;
};
