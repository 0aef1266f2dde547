// parakeet-model-gen: writes a Parakeet TDT model file with random weights.
//
//   parakeet-model-gen PATH [--seed N] [--ftype 0|1|7] [--pred-layers N] [--tdt-0.6b-v3]
#include "parakeet-model-gen/ParakeetModelFiles.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Asked for (--help), the usage goes to standard output and the exit is a
// success; a mistake gets it on standard error.
int usage(bool asked = false) {
    std::fputs("usage: parakeet-model-gen PATH [--seed N] [--ftype 0|1|7] [--pred-layers N] [--tdt-0.6b-v3]\n",
               asked ? stdout : stderr);
    return asked ? 0 : 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage();
    const std::string path = argv[1];
    // A flag where the path belongs would otherwise become a model file
    // named like the flag.
    if (path.starts_with('-'))
        return usage(path == "--help" || path == "-h");

    std::uint64_t seed = 1;
    ParakeetModelShape shape = ParakeetModelShape::tiny();
    std::optional<int> ftype;
    std::optional<int> predLayers;
    for (int i = 2; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--tdt-0.6b-v3") {
            shape = ParakeetModelShape::tdt06bV3();
            continue;
        }
        if (i + 1 >= argc)
            return usage();
        const std::optional<long long> value = ggmlGeneratorNumber(argv[++i]);
        if (!value)
            return usage();
        if (option == "--seed")
            seed = static_cast<std::uint64_t>(*value);
        else if (option == "--ftype")
            ftype = static_cast<int>(*value);
        else if (option == "--pred-layers")
            predLayers = static_cast<int>(*value);
        else
            return usage();
    }
    if (ftype)
        shape.ftype = *ftype;
    if (predLayers)
        shape.n_pred_layers = *predLayers;

    return reportGgmlModelWrite("parakeet-model-gen", path, [&] { return writeParakeetModel(path, shape, seed); });
}
