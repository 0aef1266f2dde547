// virevid-model-gen: writes a Virevid model file with random weights.
//
//   virevid-model-gen speech PATH [--seed N] [--vocab 51865|51866] [--text-layers N] [--small]
//   virevid-model-gen vad PATH [--seed N]
#include "virevid-model-gen/VirevidModelFiles.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Asked for (--help), the usage goes to standard output and the exit is a
// success; a mistake gets it on standard error.
int usage(bool asked = false) {
    std::fputs("usage: virevid-model-gen speech PATH [--seed N] [--vocab 51864|51865|51866] [--text-layers N] [--small]\n"
               "       virevid-model-gen vad PATH [--seed N]\n",
               asked ? stdout : stderr);
    return asked ? 0 : 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h"))
        return usage(true);
    if (argc < 3)
        return usage();
    const std::string_view kind = argv[1];
    const std::string path = argv[2];
    // A flag where the path belongs would otherwise become a model file
    // named like the flag.
    if (path.starts_with('-'))
        return usage(path == "--help" || path == "-h");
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
        const std::optional<long long> value = ggmlGeneratorNumber(argv[++i]);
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

    return reportGgmlModelWrite("virevid-model-gen", path, [&] {
        return kind == "speech" ? writeVirevidSpeechModel(path, shape, seed) : writeVirevidVadModel(path, seed);
    });
}
