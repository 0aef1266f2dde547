// llm-model-gen: writes a language model file (GGUF, "gemma3") with random
// weights.
//
//   llm-model-gen PATH [--seed N] [--sliding-window N] [--zero-final-norm] [--first-token TEXT] [--realistic]
#include "llm-model-gen/LlmModelFiles.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

namespace {

// The exit status tells the cases apart: 0 when help was asked for, 2 for a bad command line,
// while main keeps 1 for a write that threw.
int usage(bool asked = false) {
    std::fputs("usage: llm-model-gen PATH [--seed N] [--sliding-window N] [--zero-final-norm] [--first-token TEXT]"
               " [--realistic]\n",
               asked ? stdout : stderr);
    return asked ? 0 : 2;
}

// Whole, decimal, not negative.
bool readNumber(const char* text, long long& value) {
    char* end = nullptr;
    value = std::strtoll(text, &end, 10);
    // Text without digits leaves end at text, and 12x stops end at the x, so both are refused
    // rather than read as 0 or 12.
    return end != text && *end == '\0' && value >= 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h"))
        return usage(true);
    if (argc < 2)
        return usage();
    const std::string path = argv[1];
    // A flag where the path belongs would otherwise become a model file
    // named like the flag.
    if (path.starts_with('-'))
        return usage();

    LlmModelShape shape = LlmModelShape::tiny();
    std::uint64_t seed = 1;
    std::string firstToken;
    long long window = 0;
    bool zeroNorm = false;
    for (int i = 2; i < argc; ++i) {
        const std::string_view option = argv[i];
        if (option == "--realistic") {
            shape = LlmModelShape::realistic();
            continue;
        }
        if (option == "--zero-final-norm") {
            zeroNorm = true;
            continue;
        }
        // From here on an option needs a value. The two flags must be matched above, or one at the
        // end of the line would be refused.
        if (i + 1 >= argc)
            return usage();
        const char* value = argv[++i];
        long long number = 0;
        if (option == "--first-token") {
            firstToken = value;
        } else if (option == "--seed" && readNumber(value, number)) {
            seed = static_cast<std::uint64_t>(number);
        } else if (option == "--sliding-window" && readNumber(value, number) && number < (1ll << 30)) {
            // The bound of 2^30 in the condition keeps the later cast to int exact.
            window = number;
        } else {
            return usage();
        }
    }
    // Applied after the loop because --realistic replaces the whole shape: --sliding-window 512
    // works on either side of it. Options that were not given overwrite their fields too, with 0,
    // false and an empty text.
    shape.sliding_window = static_cast<int>(window);
    shape.zero_final_norm = zeroNorm;
    shape.first_token = firstToken;

    try {
        const std::uint64_t size = writeLlmModel(path, shape, seed);
        std::printf("%s: %llu bytes\n", path.c_str(), static_cast<unsigned long long>(size));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "llm-model-gen: %s\n", error.what());
        return 1;
    }
    return 0;
}
