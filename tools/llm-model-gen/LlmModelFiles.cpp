/*
 * Builds a small gemma3 model with random weights and its own tokenizer, and writes it as a GGUF
 * file. The vocabulary comes first, because its size is a dimension of the embedding matrix. The
 * metadata then goes into a gguf context, a list of planned tensors is made and, on request,
 * damaged, and the tensors are filled in plan order from one seeded sequence. Only then is the
 * disk touched: the file is written under a partial name and renamed. Failures found on the way
 * are thrown as std::runtime_error.
 */
#include "llm-model-gen/LlmModelFiles.h"

#include "ggml.h"
#include "gguf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace {

// These go into tokenizer.ggml.token_type, one beside each token.
constexpr std::int32_t kNormalToken = 1;
constexpr std::int32_t kControlToken = 3;

// The byte-level alphabet of GPT-2's tokenizer, which the library's BPE
// vocabularies use: printable bytes stand for themselves, the rest (space,
// controls) for the code points from 256 up, in byte order.
std::string byteLevelText(unsigned char byte) {
    const bool printable = (byte >= 33 && byte <= 126) || (byte >= 161 && byte <= 172) || byte >= 174;
    std::uint32_t codePoint = byte;
    if (!printable) {
        // Counts the non-printable bytes below this one. The space has 32 of them and becomes 256
        // + 32 = 288; byte 173 has 67 and becomes 323.
        std::uint32_t shifted = 0;
        for (unsigned b = 0; b < byte; ++b) {
            const bool p = (b >= 33 && b <= 126) || (b >= 161 && b <= 172) || b >= 174;
            if (!p)
                ++shifted;
        }
        codePoint = 256 + shifted;
    }
    std::string text;
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else {
        // Two UTF-8 bytes are enough, as no code point here passes 323. The space's 288 (0x120)
        // becomes C4 A0.
        text += static_cast<char>(0xC0 | (codePoint >> 6));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return text;
}

std::string byteLevel(const std::string& plain) {
    std::string text;
    for (const char c : plain)
        text += byteLevelText(static_cast<unsigned char>(c));
    return text;
}

// A few English merges, enough that tokenising merges and decoding joins
// pieces of more than one byte. Each result becomes a token.
const std::pair<const char*, const char*> kMerges[] = {
    {" ", "t"}, {"h", "e"}, {" t", "he"}, {"i", "n"}, {"e", "r"}, {"a", "n"}, {" ", "a"}, {"o", "n"},
    {"r", "e"}, {" ", "s"}, {"e", "n"}, {"a", "t"}, {"o", "r"}, {"e", "s"}, {" ", "w"}, {"i", "t"},
};

// With these deleters both library contexts are freed on each way out of writeLlmModel, exceptions
// included.
struct GgufContextDeleter {
    void operator()(gguf_context* context) const { gguf_free(context); }
};
struct GgmlContextDeleter {
    void operator()(ggml_context* context) const { ggml_free(context); }
};

// splitmix64: fast, and the same numbers on every machine for a seed.
class SeededValues {
public:
    explicit SeededValues(std::uint64_t seed) : m_state(seed) {}
    // Takes the same steps as GgmlModelWriter::symmetric, so one seed gives one sequence in both.
    // The state moves on with each call, and its unsigned overflow simply wraps.
    float symmetric() {
        std::uint64_t z = (m_state += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        z ^= z >> 31;
        return static_cast<float>(z >> 40) * (2.0f / 16777216.0f) - 1.0f;
    }

private:
    std::uint64_t m_state;
};

} // namespace

// Fields not set here keep their defaults. The sizes fit together: 8 heads of 64 make the width of
// 512, and 8 heads over 4 key-value heads let two query heads share each.
LlmModelShape LlmModelShape::realistic() {
    LlmModelShape shape;
    shape.n_embd = 512;
    shape.n_head = 8;
    shape.n_head_kv = 4;
    shape.n_embd_head = 64;
    shape.n_ff = 2048;
    shape.n_layer = 6;
    shape.f16 = true;
    return shape;
}

// The order decides the ids: these ten follow the 256 byte tokens and the 16 merge results, so the
// first is id 272 unless another token is moved to the front. The list is built once, and the
// returned reference stays valid.
const std::vector<std::string>& llmGeneratedControlTokens() {
    static const std::vector<std::string> tokens = {
        "<bos>", "<eos>",
        "<start_of_turn>", "<end_of_turn>",
        "<|im_start|>", "<|im_end|>",
        "<|begin_of_text|>", "<|start_header_id|>", "<|end_header_id|>", "<|eot_id|>",
    };
    return tokens;
}

// An index into the token list is the token's id, and the type list runs parallel to it, so each
// push or move in one needs its twin in the other. Without a first token the ids are 0 to 255 for
// the bytes, 256 to 271 for the merges and 272 to 281 for the control tokens.
LlmVocabularyTexts llmGeneratedVocabulary(const std::string& firstToken) {
    LlmVocabularyTexts vocabulary;
    // One token per byte, in byte order, each spelt in the byte-level alphabet.
    for (int byte = 0; byte < 256; ++byte) {
        vocabulary.tokens.push_back(byteLevelText(static_cast<unsigned char>(byte)));
        vocabulary.types.push_back(kNormalToken);
    }
    for (const auto& [left, right] : kMerges) {
        // The plain space here is the separator between the halves. It cannot be mistaken for part
        // of one, because a space inside a half is already spelt as code point 288.
        vocabulary.merges.push_back(byteLevel(left) + " " + byteLevel(right));
        vocabulary.tokens.push_back(byteLevel(std::string(left) + right));
        vocabulary.types.push_back(kNormalToken);
    }
    for (const std::string& control : llmGeneratedControlTokens()) {
        vocabulary.tokens.push_back(control);
        vocabulary.types.push_back(kControlToken);
    }
    if (!firstToken.empty()) {
        // The first token is named as the library shows it: a control token by
        // its marker, any other by its plain bytes.
        auto found = std::find(vocabulary.tokens.begin(), vocabulary.tokens.end(), firstToken);
        // A single space, for example, is not in the list as such and is found only by this second
        // search, in its byte-level spelling.
        if (found == vocabulary.tokens.end())
            found = std::find(vocabulary.tokens.begin(), vocabulary.tokens.end(), byteLevel(firstToken));
        if (found == vocabulary.tokens.end())
            throw std::runtime_error("no token " + firstToken + " in the generated vocabulary");
        const auto index = found - vocabulary.tokens.begin();
        // Puts the found token at id 0 and shifts those before it up by one, leaving later ones
        // alone: moving id 272 turns 0 to 271 into 1 to 272.
        std::rotate(vocabulary.tokens.begin(), found, found + 1);
        // The types make the same move, or a control token would lose its mark. The merges name
        // texts, not ids, and need no change.
        std::rotate(vocabulary.types.begin(), vocabulary.types.begin() + index, vocabulary.types.begin() + index + 1);
    }
    // The ids are looked up after the rotation, which may have changed them. An absent text would
    // give the size of the list, but the three asked for are all control tokens added above.
    const auto idOf = [&](const std::string& text) {
        return static_cast<std::int32_t>(std::find(vocabulary.tokens.begin(), vocabulary.tokens.end(), text) -
                                         vocabulary.tokens.begin());
    };
    vocabulary.bos = idOf("<bos>");
    vocabulary.eos = idOf("<eos>");
    vocabulary.eot = idOf("<end_of_turn>");
    return vocabulary;
}

// A bad shape, an unknown first token or an unknown tensor name throws before a file is created.
// On success the result is the size in bytes of the finished file.
std::uint64_t writeLlmModel(const std::filesystem::path& path, const LlmModelShape& shape, std::uint64_t seed) {
    // The test that n_head_kv is positive must stand before the remainder, which would otherwise
    // divide by zero. 8 heads over 4 pass, 8 over 3 throw.
    if (shape.n_embd <= 0 || shape.n_head <= 0 || shape.n_head_kv <= 0 || shape.n_embd_head <= 0 ||
        shape.n_ff <= 0 || shape.n_layer <= 0 || shape.n_head % shape.n_head_kv != 0)
        throw std::runtime_error("the model shape is not one the architecture can hold");
    const LlmVocabularyTexts vocabulary = llmGeneratedVocabulary(shape.first_token);
    const auto n_vocab = static_cast<std::int64_t>(vocabulary.tokens.size());

    std::unique_ptr<gguf_context, GgufContextDeleter> gguf(gguf_init_empty());
    gguf_context* meta = gguf.get();
    gguf_set_val_str(meta, "general.architecture", "gemma3");
    gguf_set_val_str(meta, "general.name", "murmurscribe random gemma3");
    gguf_set_val_u32(meta, "general.file_type", shape.f16 ? 1 : 0);
    gguf_set_val_u32(meta, "gemma3.context_length", static_cast<std::uint32_t>(shape.n_ctx_train));
    gguf_set_val_u32(meta, "gemma3.embedding_length", static_cast<std::uint32_t>(shape.n_embd));
    gguf_set_val_u32(meta, "gemma3.block_count", static_cast<std::uint32_t>(shape.n_layer));
    gguf_set_val_u32(meta, "gemma3.feed_forward_length", static_cast<std::uint32_t>(shape.n_ff));
    gguf_set_val_u32(meta, "gemma3.attention.head_count", static_cast<std::uint32_t>(shape.n_head));
    gguf_set_val_u32(meta, "gemma3.attention.head_count_kv", static_cast<std::uint32_t>(shape.n_head_kv));
    gguf_set_val_u32(meta, "gemma3.attention.key_length", static_cast<std::uint32_t>(shape.n_embd_head));
    gguf_set_val_u32(meta, "gemma3.attention.value_length", static_cast<std::uint32_t>(shape.n_embd_head));
    gguf_set_val_f32(meta, "gemma3.attention.layer_norm_rms_epsilon", 1e-6f);
    gguf_set_val_f32(meta, "gemma3.rope.freq_base", 1000000.0f);
    // A window of zero or less leaves both keys out of the file.
    if (shape.sliding_window > 0) {
        gguf_set_val_u32(meta, "gemma3.attention.sliding_window", static_cast<std::uint32_t>(shape.sliding_window));
        // Every other layer windowed, so that a two-layer model has both kinds.
        gguf_set_val_u32(meta, "gemma3.attention.sliding_window_pattern", 2);
    }

    gguf_set_val_str(meta, "tokenizer.ggml.model", "gpt2");
    gguf_set_val_str(meta, "tokenizer.ggml.pre", "gpt-2");
    // These pointers borrow from the strings in the vocabulary, which therefore has to stay
    // unchanged until the array is set.
    std::vector<const char*> tokenTexts;
    for (const std::string& token : vocabulary.tokens)
        tokenTexts.push_back(token.c_str());
    gguf_set_arr_str(meta, "tokenizer.ggml.tokens", tokenTexts.data(), tokenTexts.size());
    gguf_set_arr_data(meta, "tokenizer.ggml.token_type", GGUF_TYPE_INT32, vocabulary.types.data(),
                      vocabulary.types.size());
    std::vector<const char*> mergeTexts;
    for (const std::string& merge : vocabulary.merges)
        mergeTexts.push_back(merge.c_str());
    gguf_set_arr_str(meta, "tokenizer.ggml.merges", mergeTexts.data(), mergeTexts.size());
    gguf_set_val_u32(meta, "tokenizer.ggml.bos_token_id", static_cast<std::uint32_t>(vocabulary.bos));
    gguf_set_val_u32(meta, "tokenizer.ggml.eos_token_id", static_cast<std::uint32_t>(vocabulary.eos));
    gguf_set_val_u32(meta, "tokenizer.ggml.eot_token_id", static_cast<std::uint32_t>(vocabulary.eot));
    gguf_set_val_bool(meta, "tokenizer.ggml.add_bos_token", shape.add_bos);
    gguf_set_val_bool(meta, "tokenizer.ggml.add_eos_token", false);

    // Every tensor, with the shape the loader asks for (fastest dimension
    // first) and whether it is a matrix (f16 when asked) or a norm (f32).
    struct Planned {
        std::string name;
        std::int64_t ne0;
        std::int64_t ne1; // 0: a vector
        // A zero fill draws no random numbers, while the other two draw one for each element.
        enum class Fill { matrix, norm, zero } fill;
    };
    std::vector<Planned> plan;
    // The head size is a setting of its own, so these widths need not equal n_embd. The realistic
    // shape gives 64 * 8 = 512 for the queries and 64 * 4 = 256 for keys and values.
    const std::int64_t n_q = static_cast<std::int64_t>(shape.n_embd_head) * shape.n_head;
    const std::int64_t n_kv = static_cast<std::int64_t>(shape.n_embd_head) * shape.n_head_kv;
    plan.push_back({"token_embd.weight", shape.n_embd, n_vocab, Planned::Fill::matrix});
    plan.push_back({"output_norm.weight", shape.n_embd, 0,
                    shape.zero_final_norm ? Planned::Fill::zero : Planned::Fill::norm});
    for (int layer = 0; layer < shape.n_layer; ++layer) {
        const std::string blk = "blk." + std::to_string(layer) + ".";
        plan.push_back({blk + "attn_norm.weight", shape.n_embd, 0, Planned::Fill::norm});
        plan.push_back({blk + "attn_q.weight", shape.n_embd, n_q, Planned::Fill::matrix});
        plan.push_back({blk + "attn_k.weight", shape.n_embd, n_kv, Planned::Fill::matrix});
        plan.push_back({blk + "attn_v.weight", shape.n_embd, n_kv, Planned::Fill::matrix});
        // Leads back from the joined heads to the model width, so its dimensions are the reverse
        // of those of attn_q.
        plan.push_back({blk + "attn_output.weight", n_q, shape.n_embd, Planned::Fill::matrix});
        plan.push_back({blk + "post_attention_norm.weight", shape.n_embd, 0, Planned::Fill::norm});
        plan.push_back({blk + "attn_k_norm.weight", shape.n_embd_head, 0, Planned::Fill::norm});
        plan.push_back({blk + "attn_q_norm.weight", shape.n_embd_head, 0, Planned::Fill::norm});
        plan.push_back({blk + "ffn_norm.weight", shape.n_embd, 0, Planned::Fill::norm});
        plan.push_back({blk + "ffn_gate.weight", shape.n_embd, shape.n_ff, Planned::Fill::matrix});
        plan.push_back({blk + "ffn_up.weight", shape.n_embd, shape.n_ff, Planned::Fill::matrix});
        plan.push_back({blk + "ffn_down.weight", shape.n_ff, shape.n_embd, Planned::Fill::matrix});
        plan.push_back({blk + "post_ffw_norm.weight", shape.n_embd, 0, Planned::Fill::norm});
    }
    const auto named = [&](const std::string& name) {
        return std::find_if(plan.begin(), plan.end(), [&](const Planned& p) { return p.name == name; });
    };
    // Runs before the misshaping, so naming the same tensor for both throws there. The tensors
    // after the omitted one also get other values than in a full model of the same seed.
    if (!shape.omitted_tensor.empty()) {
        const auto found = named(shape.omitted_tensor);
        if (found == plan.end())
            throw std::runtime_error("no tensor " + shape.omitted_tensor + " to leave out");
        plan.erase(found);
    }
    if (!shape.misshapen_tensor.empty()) {
        const auto found = named(shape.misshapen_tensor);
        if (found == plan.end())
            throw std::runtime_error("no tensor " + shape.misshapen_tensor + " to misshape");
        // One element less in a single dimension: a 512 x 512 matrix becomes 512 x 511, a vector
        // of 512 becomes 511. A matrix with one row shrinks in ne0 instead, since an ne1 of 0
        // would turn it into a vector.
        if (found->ne1 > 1)
            --found->ne1;
        else
            --found->ne0;
    }

    // An upper bound: elements are counted as four bytes even when they will be f16, with 64 bytes
    // more for each tensor's alignment. The max makes a vector, whose ne1 is 0, count as one row.
    std::size_t bytes = 0;
    for (const Planned& p : plan) {
        const std::int64_t count = p.ne0 * std::max<std::int64_t>(p.ne1, 1);
        bytes += static_cast<std::size_t>(count) * sizeof(float) + 64;
    }
    ggml_init_params params{};
    params.mem_size = bytes + plan.size() * ggml_tensor_overhead() + (1 << 16);
    // With no buffer given and no_alloc off, ggml allocates the memory itself and places the
    // tensors' data in it, so the loop below can write through tensor->data.
    params.mem_buffer = nullptr;
    params.no_alloc = false;
    std::unique_ptr<ggml_context, GgmlContextDeleter> tensors(ggml_init(params));
    if (!tensors)
        throw std::runtime_error("cannot hold the model's tensors in memory");

    // One sequence serves the whole plan, so reordering the plan or changing a fill changes the
    // values of the tensors that follow.
    SeededValues random(seed);
    for (const Planned& p : plan) {
        const bool matrix = p.ne1 > 0;
        // Vectors stay f32 even when f16 is asked for.
        const ggml_type type = matrix && shape.f16 ? GGML_TYPE_F16 : GGML_TYPE_F32;
        ggml_tensor* tensor = matrix ? ggml_new_tensor_2d(tensors.get(), type, p.ne0, p.ne1)
                                     : ggml_new_tensor_1d(tensors.get(), type, p.ne0);
        // The name has to be set before gguf_add_tensor, which files the tensor under it.
        ggml_set_name(tensor, p.name.c_str());
        const std::int64_t count = ggml_nelements(tensor);
        // Matrices scaled by their fan-in keep the activations of a deep
        // stack finite; norms near one pass them on as a trained model's do.
        const float scale = 1.0f / std::sqrt(static_cast<float>(p.ne0));
        // For a matrix of ne0 = 64 the values lie in [-0.125, 0.125); those of a norm lie around
        // 1, from 0.95 up to 1.05.
        for (std::int64_t i = 0; i < count; ++i) {
            float value = 0.0f;
            if (p.fill == Planned::Fill::matrix)
                value = scale * random.symmetric();
            else if (p.fill == Planned::Fill::norm)
                value = 1.0f + 0.05f * random.symmetric();
            if (type == GGML_TYPE_F16)
                static_cast<ggml_fp16_t*>(tensor->data)[i] = ggml_fp32_to_fp16(value);
            else
                static_cast<float*>(tensor->data)[i] = value;
        }
        // The gguf context refers to the tensor's data without copying it, so the ggml context has
        // to live until the file is written.
        gguf_add_tensor(meta, tensor);
    }

    std::filesystem::path partial = path;
    partial += ".partial";
    // The false asks for the tensor data as well as the metadata. A failed write may leave a
    // partial file, which is removed before the throw.
    if (!gguf_write_to_file(meta, partial.c_str(), false)) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw std::runtime_error("cannot write " + partial.string());
    }
    std::error_code error;
    // Renaming within one directory puts the complete file in place in one step, so a reader of
    // the final name does not meet a half-written model.
    std::filesystem::rename(partial, path, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw std::runtime_error("cannot move the model into place at " + path.string() + ": " + error.message());
    }
    return std::filesystem::file_size(path);
}
