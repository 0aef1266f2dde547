#pragma once

#include "runtimes/virevid/VirevidRuntime.h"

// Stands in where the Virevid library is not built: nothing loads, so no
// detection ever runs, and every caller takes its "could not be created" path.
class UnavailableVirevidRuntime final : public VirevidRuntime {
public:
    VirevidVadContextParams virevid_vad_default_context_params() override;
    VirevidVadContext* virevid_vad_init_from_file_with_params(const char* path_model,
                                                              VirevidVadContextParams params) override;
    VirevidVadParams virevid_vad_default_params() override;
    VirevidVadSegments* virevid_vad_segments_from_samples(VirevidVadContext* vctx, VirevidVadParams params,
                                                          const float* samples, int n_samples) override;
    int virevid_vad_segments_n_segments(VirevidVadSegments* segments) override;
    void virevid_vad_free_segments(VirevidVadSegments* segments) override;
    void virevid_vad_free(VirevidVadContext* ctx) override;
};
