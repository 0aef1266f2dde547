#pragma once

#include "speakers/store/OnnxSpeakerModelSpec.h"

#include <optional>

struct ApplicationServices;
struct ResumableTransferOptions;

// Speaker identification: its last check, the model stores and the runner,
// the audio it reads, the manager and the speaker model's installation.
// `speakerModelSpec` is the catalogue's pair of ONNX speaker models, which
// only a build with the speech runner identifies speakers by.
void makeApplicationSpeakerIdentification(ApplicationServices& services,
                                          const std::optional<OnnxSpeakerModelSpec>& speakerModelSpec,
                                          const ResumableTransferOptions& modelTransfers);
