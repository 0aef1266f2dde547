// Writes the cue sounds into the folder given as the only argument.

#include "audio/cues/CueSoundSynthesis.h"

#include <cstdio>
#include <fstream>
#include <string>

// Exits with 2 on wrong usage and 1 at the first file that fails, leaving earlier files in place.
// The folder must exist already, since opening a stream creates no folders.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    for (const cuesounds::Cue& cue : cuesounds::cues()) {
        const std::string path = std::string(argv[1]) + "/" + std::string(cue.name) + ".wav";
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << cuesounds::wavFile(cue.synthesize());
        // A failed open also ends up here, because writing to an unopened stream sets its error
        // state.
        if (!file.good()) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
