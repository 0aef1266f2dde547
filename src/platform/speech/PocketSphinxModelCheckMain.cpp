// Loads a PocketSphinx model once and exits: 0 when it loaded, 1 when it
// did not. The library ends its process on some damaged model files, so the
// program lets this small process find that out before it loads a model
// itself. Arguments: the acoustic model folder, the language model, the
// dictionary.

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

int main(int argc, char** argv) {
    if (argc != 4)
        return 2;
    // Nothing of the library's reaches the output; the parent only reads the
    // exit status.
    err_set_logfp(nullptr);
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", argv[1], "-lm", argv[2], "-dict", argv[3], nullptr);
    if (!config)
        return 1;
    ps_decoder_t* decoder = ps_init(config);
    cmd_ln_free_r(config);
    if (!decoder)
        return 1;
    ps_free(decoder);
    return 0;
}
