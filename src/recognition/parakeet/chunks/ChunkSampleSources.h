#pragma once

#include "runtimes/parakeet/ParakeetAsrManager.h"

#include <memory>
#include <vector>

class MappedNormalizedAudioSource;

// Sample sources over what the engine holds. Both copy the part of a request
// that lies inside the input and leave the rest of the destination as it was.
ParakeetSampleSource arraySampleSource(std::shared_ptr<const std::vector<float>> samples);
ParakeetSampleSource mappedSampleSource(const MappedNormalizedAudioSource& source);
