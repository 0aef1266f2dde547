// virevid-model-gen: writes a Virevid model file with random weights.
//
//   virevid-model-gen speech PATH [--seed N] [--vocab 51865|51866] [--text-layers N] [--small]
//   virevid-model-gen vad PATH [--seed N]
#include "virevid-model-gen/VirevidModelFiles.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

namespace {

int usage() {
    std::fputs("usage: virevid-model-gen speech PATH [--seed N] [--vocab 51864|51865|51866] [--text-layers N] [--small]\n"
               "       virevid-model-gen vad PATH [--seed N]\n",
               stderr);
    return 2;
}

std::optional<long long> number(const char* text) {
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || value < 0)
        return std::nullopt;
    return value;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return usage();
    const std::string_view kind = argv[1];
    const std::string path = argv[2];
    if (kind != "speech" && kind != "vad")
        return usage();

    std::uint64_t seed = 1;
    VirevidSpeechModelShape shape = VirevidSpeechModelShape::tiny();
    std::optional<int> vocab;
    std::optional<int> textLayers;
    for (int i = 3; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--small" && kind == "speech") {
            shape = VirevidSpeechModelShape::small();
            continue;
        }
        if (i + 1 >= argc)
            return usage();
        const std::optional<long long> value = number(argv[++i]);
        if (!value)
            return usage();
        if (option == "--seed")
            seed = static_cast<std::uint64_t>(*value);
        else if (option == "--vocab" && kind == "speech")
            vocab = static_cast<int>(*value);
        else if (option == "--text-layers" && kind == "speech")
            textLayers = static_cast<int>(*value);
        else
            return usage();
    }
    if (vocab)
        shape.n_vocab = *vocab;
    if (textLayers)
        shape.n_text_layer = *textLayers;

    try {
        const VirevidModelFileLayout layout =
            kind == "speech" ? writeVirevidSpeechModel(path, shape, seed) : writeVirevidVadModel(path, seed);
        std::printf("%s: %llu bytes, %zu tensors\n", path.c_str(), static_cast<unsigned long long>(layout.fileSize),
                    layout.tensors.size());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "virevid-model-gen: %s\n", error.what());
        return 1;
    }
    return 0;
}
