#include "runtimes/virevid/UnavailableVirevidRuntime.h"

VirevidVadContextParams UnavailableVirevidRuntime::virevid_vad_default_context_params() {
    return {};
}

VirevidVadContext* UnavailableVirevidRuntime::virevid_vad_init_from_file_with_params(const char*,
                                                                                    VirevidVadContextParams) {
    return nullptr;
}

VirevidVadParams UnavailableVirevidRuntime::virevid_vad_default_params() {
    return {};
}

VirevidVadSegments* UnavailableVirevidRuntime::virevid_vad_segments_from_samples(VirevidVadContext*,
                                                                                VirevidVadParams, const float*,
                                                                                int) {
    return nullptr;
}

int UnavailableVirevidRuntime::virevid_vad_segments_n_segments(VirevidVadSegments*) {
    return 0;
}

void UnavailableVirevidRuntime::virevid_vad_free_segments(VirevidVadSegments*) {}

void UnavailableVirevidRuntime::virevid_vad_free(VirevidVadContext*) {}
