// Loads a PocketSphinx model once and exits: 0 when it loaded, 1 when it
// did not. The library ends its process on some damaged model files, so the
// program lets this small process find that out before it loads a model
// itself. Arguments: the acoustic model folder, the language model, the
// dictionary and, optionally, where to write the dictionary cut to the
// language model's words.
//
// The search knows only the words of the language model, but the decoder
// keeps every word of the dictionary it is given: the English dictionary has
// 134,723 entries for the model's 72,547 words, and the rest cost every
// loaded decoder 13 MB and about 55 of its 300 ms to load. The cut keeps each
// entry whose word (without an alternative's "(2)") the model knows, in the
// dictionary's order, so the decoder recognises exactly as with the whole
// dictionary. With a cut asked for, the exit status says which was checked:
// 0 the cut, written and loaded; 3 the whole dictionary, the cut not made or
// not loaded; 4 neither loaded. Any other status is the library's own end of
// the process, on either.

#include <pocketsphinx.h>
#include <sphinxbase/err.h>
#include <sphinxbase/logmath.h>
#include <sphinxbase/ngram_model.h>

#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

bool loads(const char* acousticModel, const char* languageModel, const char* dictionary) {
    cmd_ln_t* config =
        cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acousticModel, "-lm", languageModel, "-dict", dictionary, nullptr);
    if (!config)
        return false;
    ps_decoder_t* decoder = ps_init(config);
    cmd_ln_free_r(config);
    if (!decoder)
        return false;
    ps_free(decoder);
    return true;
}

// "word(2)" is the second pronunciation of "word".
std::string baseWord(const std::string& entry) {
    const std::size_t open = entry.rfind('(');
    if (open == std::string::npos || open == 0 || entry.back() != ')')
        return entry;
    return entry.substr(0, open);
}

// Written beside its place under a name of this process's own and renamed
// over it, so that a cut is whole or absent, whoever else writes it.
bool writeCut(const char* languageModel, const char* dictionary, const std::string& cut) {
    logmath_t* logMath = logmath_init(1.0001, 0, 0);
    if (!logMath)
        return false;
    ngram_model_t* model = ngram_model_read(nullptr, languageModel, NGRAM_AUTO, logMath);
    if (!model) {
        logmath_free(logMath);
        return false;
    }
    const std::string partial = cut + ".partial." + std::to_string(getpid());
    bool written = false;
    std::size_t kept = 0;
    {
        std::ifstream in(dictionary, std::ios::binary);
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        std::string line;
        const int32 unknown = ngram_unknown_wid(model);
        while (in && out && std::getline(in, line)) {
            const std::size_t end = line.find_first_of(" \t");
            if (end == std::string::npos || end == 0)
                continue;
            if (ngram_wid(model, baseWord(line.substr(0, end)).c_str()) == unknown)
                continue;
            out << line << '\n';
            ++kept;
        }
        written = in.eof() && out.flush().good() && kept > 0;
    }
    ngram_model_free(model);
    logmath_free(logMath);
    if (written && std::rename(partial.c_str(), cut.c_str()) == 0)
        return true;
    std::remove(partial.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5)
        return 2;
    // Nothing of the library's reaches the output; the parent only reads the
    // exit status.
    err_set_logfp(nullptr);
    if (argc == 4)
        return loads(argv[1], argv[2], argv[3]) ? 0 : 1;
    const std::string cut = argv[4];
    if (writeCut(argv[2], argv[3], cut) && loads(argv[1], argv[2], cut.c_str()))
        return 0;
    return loads(argv[1], argv[2], argv[3]) ? 3 : 4;
}
