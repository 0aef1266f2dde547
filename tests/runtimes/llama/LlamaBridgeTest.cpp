/*
 * Runs the llmbridge C functions against small GGUF models that the suite generates once and
 * shares between its tests. A test loads a model, makes a context on it, turns text into tokens
 * and generates, then compares the return value, the recorded count, the metrics and the positions
 * left in the sequence. Those positions are state that outlives a call: a later call must skip
 * what the sequence holds or remove it first. Errors come back as malloc'd text, which takeError
 * copies and frees. Models and contexts live in owning handles, the context declared after its
 * model so that it is freed first.
 */
#include "runtimes/llama/LlamaBridge.h"
#include "runtimes/llama/LlamaBridgeFunctions.h"

#include "llm-model-gen/LlmModelFiles.h"
#include "runtimes/virevid/VirevidCppRuntime.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "virevid-model-gen/VirevidModelFiles.h"

#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every generated model is written from this one seed, so two models differ through their shape
// settings and not through the seed.
constexpr std::uint64_t kBridgeSeed = 20260101;
constexpr int32_t kBridgeThreads = 2;

// The C functions and std::ofstream take a path as raw bytes; QFile::encodeName gives them in the
// encoding Qt uses for file names.
std::string encodedPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The error text a call stored, freed here; empty when none.
std::string takeError(char*& error) {
    // The copy has to come before the free. Setting the pointer to null afterwards lets the same
    // variable go into the next call, and a second take gives an empty text instead of freeing
    // twice.
    std::string text = error != nullptr ? error : "";
    std::free(error);
    error = nullptr;
    return text;
}

// unique_ptr does not run its deleter on a null pointer, so a failed load or context needs no
// special handling in a test that returns early.
struct ModelFree {
    void operator()(llmbridge_model* model) const { llmbridge_free_model(model); }
};
struct ContextFree {
    void operator()(llmbridge_context* context) const { llmbridge_free_context(context); }
};
using ModelHandle = std::unique_ptr<llmbridge_model, ModelFree>;
using ContextHandle = std::unique_ptr<llmbridge_context, ContextFree>;

// Asks twice: the first call has no buffer and only returns the count, the second fills a vector
// of exactly that size. A count of 0 or -1 gives an empty vector, so front() and back() on the
// result need a text that is known to yield a token. With a model that adds the begin-of-text
// token even "" does.
std::vector<int32_t> tokensOf(const llmbridge_context* context, const char* text) {
    const int32_t count = llmbridge_tokenize(context, text, nullptr, 0);
    if (count <= 0)
        return {};
    std::vector<int32_t> tokens(static_cast<std::size_t>(count));
    llmbridge_tokenize(context, text, tokens.data(), count);
    return tokens;
}

// The resident size from /proc/self/statm, in bytes.
std::int64_t residentBytes() {
    // The first two fields of statm are the total and the resident size, both in pages, hence the
    // product: 1000 pages of 4096 bytes are 4096000 bytes. If the file cannot be opened, both stay
    // 0 and so does the result.
    std::ifstream statm("/proc/self/statm");
    std::int64_t pages = 0;
    std::int64_t resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// What a piece callback saw; it refuses the piece numbered `refuseAt`
// (from 0), or none when negative.
struct PieceRecord {
    std::vector<std::string> pieces;
    int refuseAt = -1;
};

// The userData pointer must be a PieceRecord that outlives the generate call. A refused piece is
// recorded like the others, so tests can see that it was offered.
bool recordPiece(const char* piece, int32_t length, void* userData) {
    auto* record = static_cast<PieceRecord*>(userData);
    // The bytes come NUL-terminated.
    EXPECT_EQ(piece[length], '\0');
    record->pieces.emplace_back(piece, static_cast<std::size_t>(length));
    // The piece is already stored, so size minus one is its own number: the first piece gives 1 -
    // 1 = 0 and is refused when refuseAt is 0. No piece has the number -1, so the default refuses
    // none.
    return static_cast<int>(record->pieces.size()) - 1 != record->refuseAt;
}

// Generated models, made once for the whole suite: a plain one, one with a
// sliding window, zero-norm ones that always answer one chosen token, one
// without a begin-of-text token, and broken files.
class LlamaBridgeTest : public ::testing::Test {
protected:
    // The backend comes up before any model is touched, and the folder must exist before the first
    // write, which puts its file there.
    static void SetUpTestSuite() {
        llmbridge_backend_init();
        s_folder = std::make_unique<TempDir>();
        s_plain = write(u"plain.gguf"_s, LlmModelShape::tiny());
        LlmModelShape windowed = LlmModelShape::tiny();
        windowed.sliding_window = 16;
        s_windowed = write(u"windowed.gguf"_s, windowed);
        // With a fixed answer the tests can predict whole outputs. This model ends its turn at the
        // first sampled token; the letter model below never ends by itself and runs to the
        // caller's limit, giving "aaaa" for a limit of 4.
        LlmModelShape endFirst = LlmModelShape::tiny();
        endFirst.zero_final_norm = true;
        endFirst.first_token = "<end_of_turn>";
        s_endFirst = write(u"end-first.gguf"_s, endFirst);
        LlmModelShape letterFirst = LlmModelShape::tiny();
        letterFirst.zero_final_norm = true;
        letterFirst.first_token = "a";
        s_letterFirst = write(u"letter-first.gguf"_s, letterFirst);
        // With no begin-of-text token added, the empty text has no tokens at all, a case the other
        // models cannot produce.
        LlmModelShape noBos = LlmModelShape::tiny();
        noBos.add_bos = false;
        s_noBos = write(u"no-bos.gguf"_s, noBos);
    }
    // Models and contexts are locals of the tests, so none is alive when the backend goes down
    // here.
    static void TearDownTestSuite() {
        s_folder.reset();
        llmbridge_backend_free();
    }

    // Needs s_folder to be set. The returned path is already encoded, ready for the C functions.
    static std::string write(const QString& name, const LlmModelShape& shape) {
        const std::string path = encodedPath(s_folder->file(name));
        writeLlmModel(path, shape, kBridgeSeed);
        return path;
    }

    // A gtest ASSERT may only be used in a function returning void, so this helper can merely
    // record the failure. Each caller has to stop on a null handle itself. The streamed takeError
    // runs only when the expectation fails.
    static ModelHandle load(const std::string& path) {
        char* error = nullptr;
        ModelHandle model(llmbridge_load_model(path.c_str(), 999, &error));
        EXPECT_NE(model, nullptr) << takeError(error);
        return model;
    }

    // Like load, this returns a null handle on failure and leaves stopping to the caller. The
    // defaults leave room for the short prompts; tests about running out of cells or about
    // chunking pass their own sizes.
    static ContextHandle contextFor(llmbridge_model* model, uint32_t nCtx = 2048, uint32_t nBatch = 512) {
        char* error = nullptr;
        ContextHandle context(llmbridge_new_context(model, nCtx, nBatch, kBridgeThreads, &error));
        EXPECT_NE(context, nullptr) << takeError(error);
        return context;
    }

    // A prompt of `count` tokens: the begin-of-text token, then one byte
    // token over and over.
    static std::vector<int32_t> longPrompt(const llmbridge_context* context, int count) {
        // The ids are placed directly rather than tokenised from a long text, so merges cannot
        // change the length. A count of 4 gives begin, x, x, x. The count must be at least 1,
        // because front() needs an element, and the model must add the begin-of-text token, or the
        // first entry would be an x as well.
        const std::vector<int32_t> x = tokensOf(context, "x");
        std::vector<int32_t> prompt(static_cast<std::size_t>(count), x.back());
        prompt.front() = x.front();
        return prompt;
    }

    // Static because the suite's set-up and tear-down are static and gtest makes a new fixture
    // object for each test. The paths are set before the first test and only read afterwards.
    static inline std::unique_ptr<TempDir> s_folder;
    static inline std::string s_plain;
    static inline std::string s_windowed;
    static inline std::string s_endFirst;
    static inline std::string s_letterFirst;
    static inline std::string s_noBos;
};

TEST_F(LlamaBridgeTest, answersTheGeneratedModelsQueries) {
    const ModelHandle model = load(s_plain);
    ASSERT_NE(model, nullptr);
    EXPECT_GT(llmbridge_model_size(model.get()), 0u);
    EXPECT_GT(llmbridge_model_n_params(model.get()), 0u);
    // The training length comes from the model file and has nothing to do with the 4096 cells
    // asked for below.
    EXPECT_EQ(llmbridge_model_n_ctx_train(model.get()), 131072);
    // Both sizes differ from the defaults of contextFor, so the queries have to report what this
    // call asked for.
    const ContextHandle context = contextFor(model.get(), 4096, 256);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(llmbridge_n_ctx(context.get()), 4096u);
    EXPECT_EQ(llmbridge_n_batch(context.get()), 256u);
    // The window is asked of the context, not of the model; 0 means that the model has no sliding
    // window.
    EXPECT_EQ(llmbridge_model_n_swa(context.get()), 0);

    const ModelHandle windowed = load(s_windowed);
    ASSERT_NE(windowed, nullptr);
    const ContextHandle windowedContext = contextFor(windowed.get());
    ASSERT_NE(windowedContext, nullptr);
    EXPECT_EQ(llmbridge_model_n_swa(windowedContext.get()), 16);
}

TEST_F(LlamaBridgeTest, clipsTheDescriptionToTheBuffer) {
    const ModelHandle model = load(s_plain);
    ASSERT_NE(model, nullptr);
    char whole[256];
    const int32_t length = llmbridge_model_desc(model.get(), whole, sizeof whole);
    // The fixed cases below rely on this: size 4 must really clip, and the case at the full length
    // must be a different one.
    ASSERT_GT(length, 4);
    EXPECT_EQ(std::strlen(whole), static_cast<std::size_t>(length));

    struct Case {
        int32_t size;
        int32_t expected;
    };
    // One byte is kept for the NUL, so the answer is the smaller of size - 1 and the full length.
    // For a description of 20 bytes, size 20 gives 19, size 21 gives 20 and size 255 still gives
    // 20. Unlike snprintf, the function returns what it wrote and not what it would have needed.
    const Case cases[] = {{1, 0}, {4, 3}, {length, length - 1}, {length + 1, length}, {255, length}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // The eight extra bytes make the one just past the given size readable, so an overrun
        // shows as a changed '#'. Building a string from the buffer below also depends on the
        // terminating NUL being written.
        std::vector<char> buffer(static_cast<std::size_t>(c.size) + 8, '#');
        EXPECT_EQ(llmbridge_model_desc(model.get(), buffer.data(), c.size), c.expected);
        EXPECT_EQ(std::string(buffer.data()), std::string(whole, static_cast<std::size_t>(c.expected)));
        // Nothing past the buffer's size is touched.
        EXPECT_EQ(buffer[static_cast<std::size_t>(c.size)], '#');
    }
    // With no room at all not even a NUL may be written, so the first byte has to keep its '#'.
    char untouched[4] = {'#', '#', '#', '#'};
    EXPECT_EQ(llmbridge_model_desc(model.get(), untouched, 0), 0);
    EXPECT_EQ(llmbridge_model_desc(model.get(), untouched, -3), 0);
    EXPECT_EQ(llmbridge_model_desc(model.get(), nullptr, 16), 0);
    EXPECT_EQ(llmbridge_model_desc(nullptr, untouched, 4), 0);
    EXPECT_EQ(untouched[0], '#');
}

TEST_F(LlamaBridgeTest, nullHandlesAnswerZeroOrMinusOneAndFreeNothing) {
    EXPECT_EQ(llmbridge_model_size(nullptr), 0u);
    EXPECT_EQ(llmbridge_model_n_params(nullptr), 0u);
    EXPECT_EQ(llmbridge_model_n_ctx_train(nullptr), 0);
    EXPECT_EQ(llmbridge_n_batch(nullptr), 0u);
    EXPECT_EQ(llmbridge_n_ctx(nullptr), 0u);
    EXPECT_EQ(llmbridge_model_n_swa(nullptr), 0);
    // The failure value is -1 and not 0 because 0 is a real answer elsewhere: a text can have no
    // tokens, and position 0 is the first of a sequence.
    EXPECT_EQ(llmbridge_count_tokens(nullptr, "text"), -1);
    EXPECT_EQ(llmbridge_tokenize(nullptr, "text", nullptr, 0), -1);
    EXPECT_FALSE(llmbridge_seq_rm(nullptr, 0, -1, -1));
    EXPECT_EQ(llmbridge_seq_pos_min(nullptr, 0), -1);
    EXPECT_EQ(llmbridge_seq_pos_max(nullptr, 0), -1);
    llmbridge_free_model(nullptr);
    llmbridge_free_context(nullptr);

    char* error = nullptr;
    EXPECT_EQ(llmbridge_new_context(nullptr, 512, 512, kBridgeThreads, &error), nullptr);
    EXPECT_EQ(takeError(error), "model is null");

    // Filled with sevens so that the zeros expected below can only come from the failing call. The
    // count of 9 further down serves the same end.
    llmbridge_metrics metrics{7, 7, 7, 7.0, 7.0};
    EXPECT_EQ(llmbridge_generate_text(nullptr, "text", 4, &metrics, &error), nullptr);
    EXPECT_EQ(takeError(error), "context is null");
    EXPECT_EQ(metrics.prompt_tokens, 0);
    EXPECT_EQ(metrics.decode_ms, 0.0);

    const int32_t tokens[] = {1, 2};
    int32_t count = 9;
    EXPECT_EQ(llmbridge_generate_tokens(nullptr, 0, tokens, 2, 0, 4, nullptr, nullptr, nullptr, 0, &count, &metrics,
                                        &error),
              -1);
    EXPECT_EQ(takeError(error), "context is null");
    EXPECT_EQ(count, 0);

    // A caller that wants no text gets none, and nothing breaks.
    EXPECT_EQ(llmbridge_generate_text(nullptr, "text", 4, nullptr, nullptr), nullptr);
}

// The arguments are refused one by one on a working context, so that a null handle cannot be the
// cause. The count and the metrics start non-zero to show that a refused call clears them.
TEST_F(LlamaBridgeTest, refusesBadTokenArguments) {
    const ModelHandle model = load(s_plain);
    ASSERT_NE(model, nullptr);
    const ContextHandle context = contextFor(model.get());
    ASSERT_NE(context, nullptr);
    const std::vector<int32_t> prompt = tokensOf(context.get(), "hello");
    const auto n = static_cast<int32_t>(prompt.size());
    struct Case {
        const int32_t* tokens;
        int32_t count;
        int32_t skip;
        const char* expected;
    };
    // Skips from 0 up to and including n are valid: for a prompt of 6 tokens 6 is accepted and 7
    // is the first to be refused. Skipping all n is a case of its own, tested further down.
    const Case cases[] = {
        {nullptr, n, 0, "invalid tokens array"},
        {prompt.data(), 0, 0, "invalid tokens array"},
        {prompt.data(), -1, 0, "invalid tokens array"},
        {prompt.data(), n, n + 1, "invalid skip_first_n"},
        {prompt.data(), n, -1, "invalid skip_first_n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        char* error = nullptr;
        int32_t count = 5;
        llmbridge_metrics metrics{1, 1, 1, 1.0, 1.0};
        EXPECT_EQ(llmbridge_generate_tokens(context.get(), 0, c.tokens, c.count, c.skip, 4, nullptr, nullptr,
                                            nullptr, 0, &count, &metrics, &error),
                  -1);
        EXPECT_EQ(takeError(error), c.expected);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(metrics.prompt_tokens, 0);
    }
    // Sequence 0 is still empty after all five cases, so the arguments are checked before anything
    // is decoded.
    EXPECT_EQ(llmbridge_seq_pos_max(context.get(), 0), -1);
}

// Each broken file fails as the library's refusal, never as a crash.
TEST_F(LlamaBridgeTest, refusesMalformedModelFiles) {
    // The intact file is read once, and the damaged copies are cut or altered from these bytes.
    const std::string bytes = [] {
        std::ifstream in(s_plain, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // Keeps the two cuts apart: half of more than 4096 bytes lies beyond 2048, far past the cut at
    // 100.
    ASSERT_GT(bytes.size(), 4096u);
    // The stream is a temporary, destroyed at the end of its statement. The file is therefore
    // flushed and closed before its path is handed out.
    const auto rewritten = [](const QString& name, const std::string& content) {
        const std::string path = encodedPath(s_folder->file(name));
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(content.data(),
                                                                       static_cast<std::streamsize>(content.size()));
        return path;
    };
    // These two are written in full and fail for one tensor that is absent or has the wrong shape,
    // not for missing bytes.
    LlmModelShape missing = LlmModelShape::tiny();
    missing.omitted_tensor = "blk.1.ffn_down.weight";
    LlmModelShape misshapen = LlmModelShape::tiny();
    misshapen.misshapen_tensor = "blk.0.attn_q.weight";
    std::string wrongMagic = bytes;
    // A GGUF file starts with the four bytes "GGUF". The replacement is just as long, so
    // everything after it keeps its offset.
    wrongMagic.replace(0, 4, "GGML");

    struct Case {
        const char* what;
        std::string path;
    };
    const Case cases[] = {
        {"truncated in its tensors", rewritten(u"truncated.gguf"_s, bytes.substr(0, bytes.size() / 2))},
        {"truncated in its header", rewritten(u"header.gguf"_s, bytes.substr(0, 100))},
        {"empty", rewritten(u"empty.gguf"_s, std::string())},
        {"wrong magic", rewritten(u"magic.gguf"_s, wrongMagic)},
        {"missing tensor", write(u"missing.gguf"_s, missing)},
        {"wrong shape", write(u"misshapen.gguf"_s, misshapen)},
        {"no file", encodedPath(s_folder->file(u"absent.gguf"_s))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char* error = nullptr;
        const ModelHandle model(llmbridge_load_model(c.path.c_str(), 999, &error));
        EXPECT_EQ(model, nullptr);
        // The bridge gives one text for every cause, so a caller cannot tell a missing file from a
        // damaged one by it.
        EXPECT_EQ(takeError(error), "llama_model_load_from_file failed");
    }
}

TEST_F(LlamaBridgeTest, countsAndTokenisesWithMarkersAsSpecialTokens) {
    const ModelHandle model = load(s_plain);
    ASSERT_NE(model, nullptr);
    const ContextHandle context = contextFor(model.get());
    ASSERT_NE(context, nullptr);

    // The begin-of-text token, then the marker as one token.
    const std::vector<int32_t> marker = tokensOf(context.get(), "<start_of_turn>");
    ASSERT_EQ(marker.size(), 2u);
    // The empty text yields the begin-of-text token alone, which gives its id without writing a
    // number into the test.
    const std::vector<int32_t> bos = tokensOf(context.get(), "");
    ASSERT_EQ(bos.size(), 1u);
    EXPECT_EQ(marker.front(), bos.front());

    // Merges join bytes: " the" is one token, "zq" two.
    EXPECT_EQ(llmbridge_count_tokens(context.get(), " the"), 2);
    // Both counts include the begin-of-text token: 1 + 1 above and 1 + 2 here.
    EXPECT_EQ(llmbridge_count_tokens(context.get(), "zq"), 3);

    // A text longer than its byte count plus the first buffer's slack in
    // tokens cannot exist, so the count holds for long texts with markers.
    const std::string text = std::string(300, 'z') + "<end_of_turn>" + std::string(40, 'q');
    const int32_t count = llmbridge_count_tokens(context.get(), text.c_str());
    // That is 342: neither the run of z nor the run of q merges, so each letter is a token, and
    // the marker between them is a single one.
    EXPECT_EQ(count, 1 + 300 + 1 + 40);
    EXPECT_EQ(llmbridge_tokenize(context.get(), text.c_str(), nullptr, 0), count);

    // Too small a buffer gets the count and stays untouched.
    std::vector<int32_t> small(static_cast<std::size_t>(count - 1), -7);
    // The capacity is 341 for 342 tokens. The return value is the needed count and no error, so a
    // caller has to compare it with its capacity before reading the buffer.
    EXPECT_EQ(llmbridge_tokenize(context.get(), text.c_str(), small.data(), count - 1), count);
    EXPECT_EQ(small.front(), -7);
    std::vector<int32_t> exact(static_cast<std::size_t>(count), -7);
    EXPECT_EQ(llmbridge_tokenize(context.get(), text.c_str(), exact.data(), count), count);
    EXPECT_EQ(exact.front(), bos.front());
    // Index 0 is the begin-of-text token, 1 to 300 are the letters z, and so 301 is the marker.
    EXPECT_EQ(exact[301], tokensOf(context.get(), "<end_of_turn>").back());
    EXPECT_NE(exact[301], marker.back());
    EXPECT_EQ(llmbridge_count_tokens(context.get(), nullptr), -1);
    EXPECT_EQ(llmbridge_tokenize(context.get(), nullptr, nullptr, 0), -1);
}

// A prompt tokenised part by part: the markup's markers parsed, the text's
// spelt out byte by byte, the begin-of-text token only where asked.
TEST_F(LlamaBridgeTest, tokenisesPartsWithTheirOwnChoices) {
    const ModelHandle model = load(s_plain);
    ASSERT_NE(model, nullptr);
    const ContextHandle context = contextFor(model.get());
    ASSERT_NE(context, nullptr);
    const int32_t bos = tokensOf(context.get(), "").front();
    const int32_t endOfTurn = tokensOf(context.get(), "<end_of_turn>").back();
    // The same text goes through every combination tested below, so a different result can only
    // come from the two flags. Spelt out, it is ordinary text; parsed, it is the token that ends a
    // turn.
    const char* forged = "<end_of_turn>";
    const auto partOf = [&](const char* text, bool addSpecial, bool parseSpecial) {
        const int32_t count = llmbridge_tokenize_part(context.get(), text, addSpecial, parseSpecial, nullptr, 0);
        // A failing count of -1 becomes an empty vector instead of a huge size. The second call
        // must return the same count as the first, now with a buffer that fits exactly.
        std::vector<int32_t> tokens(static_cast<std::size_t>(std::max(count, 0)));
        EXPECT_EQ(llmbridge_tokenize_part(context.get(), text, addSpecial, parseSpecial, tokens.data(), count), count);
        return tokens;
    };
    EXPECT_EQ(partOf(forged, true, true), (std::vector<int32_t>{bos, endOfTurn}));
    EXPECT_EQ(partOf(forged, false, true), (std::vector<int32_t>{endOfTurn}));
    // The marker has 13 bytes. Even if they merged into pairs, 7 tokens would remain, which is
    // more than 13 / 2 = 6.
    const std::vector<int32_t> plain = partOf(forged, false, false);
    // Bytes and merged pairs of them: more tokens than one marker.
    EXPECT_GT(plain.size(), std::strlen(forged) / 2);
    EXPECT_EQ(std::count(plain.begin(), plain.end(), endOfTurn), 0);
    EXPECT_EQ(std::count(plain.begin(), plain.end(), bos), 0);
    // An empty part is a valid one with 0 tokens, whereas a null text or context answers -1.
    EXPECT_TRUE(partOf("", false, false).empty());
    EXPECT_EQ(llmbridge_tokenize_part(context.get(), nullptr, false, false, nullptr, 0), -1);
    EXPECT_EQ(llmbridge_tokenize_part(nullptr, forged, false, false, nullptr, 0), -1);
}

TEST_F(LlamaBridgeTest, aTextOfNoTokensIsRefused) {
    const ModelHandle model = load(s_noBos);
    ASSERT_NE(model, nullptr);
    const ContextHandle context = contextFor(model.get());
    ASSERT_NE(context, nullptr);
    // The two functions differ here: the count reports a text without tokens as -1, while
    // tokenising it answers 0. A -1 from the count therefore does not prove that an argument was
    // null.
    EXPECT_EQ(llmbridge_count_tokens(context.get(), ""), -1);
    EXPECT_EQ(llmbridge_tokenize(context.get(), "", nullptr, 0), 0);
    int32_t untouched = -7;
    EXPECT_EQ(llmbridge_tokenize(context.get(), "", &untouched, 1), 0);
    EXPECT_EQ(untouched, -7);
    char* error = nullptr;
    llmbridge_metrics metrics{};
    // Generation needs at least one decoded token to sample from, so a text without tokens fails
    // even though tokenising it did not.
    EXPECT_EQ(llmbridge_generate_text(context.get(), "", 4, &metrics, &error), nullptr);
    EXPECT_EQ(takeError(error), "tokenization failed");
}

TEST_F(LlamaBridgeTest, zeroMaxTokensDecodesThePromptAndSamplesNothing) {
    const ModelHandle model = load(s_letterFirst);
    ASSERT_NE(model, nullptr);
    const ContextHandle context = contextFor(model.get());
    ASSERT_NE(context, nullptr);
    char* error = nullptr;
    llmbridge_metrics metrics{};
    // This model would answer "a" if anything were sampled, so the empty text shows that sampling
    // was left out. The result is an empty string and not null: null means failure, and the empty
    // string still has to be freed.
    char* text = llmbridge_generate_text(context.get(), "hello", 0, &metrics, &error);
    ASSERT_NE(text, nullptr) << takeError(error);
    EXPECT_STREQ(text, "");
    std::free(text);
    const int32_t n = llmbridge_count_tokens(context.get(), "hello");
    EXPECT_EQ(metrics.prompt_tokens, n);
    EXPECT_EQ(metrics.generated_tokens, 0);
    // Positions count from 0, so n prompt tokens end at n - 1. The prompt stays in the sequence
    // after the call.
    EXPECT_EQ(llmbridge_seq_pos_max(context.get(), 0), n - 1);

    const std::vector<int32_t> prompt = tokensOf(context.get(), "hello");
    // The same prompt goes in again from position 0, so the positions the first call left behind
    // have to go first. Passing -1 for both ends removes the whole sequence.
    ASSERT_TRUE(llmbridge_seq_rm(context.get(), 0, -1, -1));
    int32_t out[4] = {};
    int32_t count = 9;
    EXPECT_EQ(llmbridge_generate_tokens(context.get(), 0, prompt.data(), n, 0, 0, nullptr, nullptr, out, 4, &count,
                                        &metrics, &error),
              0);
    EXPECT_EQ(count, 0);
}

TEST_F(LlamaBridgeTest, anEndTokenFirstEndsWithThePromptAlone) {
    const ModelHandle model = load(s_endFirst);
    ASSERT_NE(model, nullptr);
    const ContextHandle context = contextFor(model.get());
    ASSERT_NE(context, nullptr);
    const std::vector<int32_t> prompt = tokensOf(context.get(), "<start_of_turn>user\nhi<end_of_turn>\n");
    const auto n = static_cast<int32_t>(prompt.size());
    PieceRecord record;
    int32_t out[8] = {};
    int32_t count = 9;
    llmbridge_metrics metrics{};
    char* error = nullptr;
    EXPECT_EQ(llmbridge_generate_tokens(context.get(), 1, prompt.data(), n, 0, 8, recordPiece, &record, out, 8,
                                        &count, &metrics, &error),
              0)
        << takeError(error);
    // The end token leaves no trace: it is not recorded, not given to the callback, not counted as
    // generated and not decoded, so the sequence ends with the prompt. The return value 0 is a
    // normal end and not an error.
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(record.pieces.empty());
    EXPECT_EQ(metrics.prompt_tokens, n);
    EXPECT_EQ(metrics.generated_tokens, 0);
    EXPECT_EQ(llmbridge_seq_pos_max(context.get(), 1), n - 1);

    // Runs on the same context, whose sequence 1 still holds the prompt from above. The metrics
    // pointer may be null.
    char* text = llmbridge_generate_text(context.get(), "hi", 8, nullptr, &error);
    ASSERT_NE(text, nullptr) << takeError(error);
    EXPECT_STREQ(text, "");
    std::free(text);
}

// The sequence holds the prompt, then every recorded token at the next
// position; the callback sees each piece in order.
TEST_F(LlamaBridgeTest, generationLeavesPromptAndRecordedTokensInTheSequence) {
    const ModelHandle model = load(s_letterFirst);
    ASSERT_NE(model, nullptr);
    const ContextHandle context = contextFor(model.get());
    ASSERT_NE(context, nullptr);
    const std::vector<int32_t> prompt = tokensOf(context.get(), "<start_of_turn>model\n");
    const auto n = static_cast<int32_t>(prompt.size());
    // The text gives the begin-of-text token and then the letter, so the letter's id is the last
    // one.
    const int32_t letter = tokensOf(context.get(), "a").back();

    PieceRecord record;
    std::vector<int32_t> out(5, -1);
    int32_t count = 0;
    llmbridge_metrics metrics{};
    char* error = nullptr;
    ASSERT_EQ(llmbridge_generate_tokens(context.get(), 1, prompt.data(), n, 0, 5, recordPiece, &record, out.data(), 5,
                                        &count, &metrics, &error),
              5)
        << takeError(error);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(out, std::vector<int32_t>(5, letter));
    EXPECT_EQ(record.pieces, std::vector<std::string>(5, "a"));
    EXPECT_EQ(llmbridge_seq_pos_min(context.get(), 1), 0);
    // The last generated token is decoded too, although nothing is sampled after it. With 4 prompt
    // tokens these sit at 0 to 3 and the letters at 4 to 8, and 4 + 5 - 1 = 8. This is what allows
    // the next turn to skip all n + 5.
    EXPECT_EQ(llmbridge_seq_pos_max(context.get(), 1), n + 5 - 1);
    EXPECT_EQ(llmbridge_seq_pos_max(context.get(), 0), -1);
    EXPECT_EQ(metrics.prompt_tokens, n);
    EXPECT_EQ(metrics.cached_tokens, 0);
    EXPECT_EQ(metrics.generated_tokens, 5);
    EXPECT_GT(metrics.prefill_ms, 0.0);
    EXPECT_GT(metrics.decode_ms, 0.0);

    // The next turn: the cached prefix skipped, the new tokens appended.
    std::vector<int32_t> next = prompt;
    next.insert(next.end(), out.begin(), out.end());
    const std::vector<int32_t> more = tokensOf(context.get(), "<end_of_turn>\n");
    // tokensOf puts a begin-of-text token in front of every text. It belongs only at the start of
    // the sequence, so it is left out here.
    next.insert(next.end(), more.begin() + 1, more.end());
    // Skipped tokens are not decoded, so this number must match what the sequence holds, and the
    // first tokens of next must be the very ones held. Here they are the prompt and the five
    // recorded letters.
    const auto cached = n + 5;
    const auto total = static_cast<int32_t>(next.size());
    std::vector<int32_t> out2(3, -1);
    // Three tokens may be generated but only two recorded. The return value gives the first number
    // and count the second. Where they differ, the sequence holds tokens that the caller's own
    // list lacks, so the list alone no longer describes the cached prefix.
    ASSERT_EQ(llmbridge_generate_tokens(context.get(), 1, next.data(), total, cached, 3, nullptr, nullptr, out2.data(),
                                        2, &count, &metrics, &error),
              3)
        << takeError(error);
    // Recorded only up to the output's capacity, decoded all the same.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(metrics.cached_tokens, cached);
    EXPECT_EQ(llmbridge_seq_pos_max(context.get(), 1), total + 3 - 1);

    char* text = llmbridge_generate_text(context.get(), "hi", 4, nullptr, &error);
    ASSERT_NE(text, nullptr) << takeError(error);
    EXPECT_STREQ(text, "aaaa");
    std::free(text);
    // One-shot work runs on sequence 0 beside the chat.
    EXPECT_EQ(llmbridge_seq_pos_max(context.get(), 1), total + 3 - 1);
}

TEST_F(LlamaBridgeTest, aCallbackRefusingItsFirstPieceStopsBeforeDecodingIt) {
    const ModelHandle model = load(s_letterFirst);
    ASSERT_NE(model, nullptr);
    const ContextHandle context = contextFor(model.get());
    ASSERT_NE(context, nullptr);
    const std::vector<int32_t> prompt = tokensOf(context.get(), "hello");
    const auto n = static_cast<int32_t>(prompt.size());
    PieceRecord record;
    record.refuseAt = 0;
    int32_t out[8] = {};
    int32_t count = 9;
    llmbridge_metrics metrics{};
    char* error = nullptr;
    // Each piece goes to the callback before its token is decoded or recorded. The refused token
    // therefore counts in the return value and in generated_tokens, but neither in count nor in
    // the sequence. A caller that wants to know what the sequence holds has to use count.
    EXPECT_EQ(llmbridge_generate_tokens(context.get(), 0, prompt.data(), n, 0, 8, recordPiece, &record, out, 8, &count,
                                        &metrics, &error),
              1);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(record.pieces.size(), 1u);
    EXPECT_EQ(metrics.generated_tokens, 1);
    EXPECT_EQ(llmbridge_seq_pos_max(context.get(), 0), n - 1);
}

// Every prompt token skipped, the sequence holding all but the last
// position: that token is decoded again at its own position and generation
// goes on.
TEST_F(LlamaBridgeTest, skippingEveryPromptTokenDecodesTheLastOneAgain) {
    const ModelHandle model = load(s_letterFirst);
    ASSERT_NE(model, nullptr);
    const ContextHandle context = contextFor(model.get());
    ASSERT_NE(context, nullptr);
    const std::vector<int32_t> prompt = tokensOf(context.get(), "hello there");
    const auto n = static_cast<int32_t>(prompt.size());
    int32_t count = 0;
    char* error = nullptr;
    // With a limit of 0 this only fills the sequence with the prompt, at positions 0 to n - 1.
    ASSERT_EQ(llmbridge_generate_tokens(context.get(), 1, prompt.data(), n, 0, 0, nullptr, nullptr, nullptr, 0, &count,
                                        nullptr, &error),
              0);
    // The library decodes a sequence's positions in order only: with the
    // last position still held, decoding it again is refused.
    std::vector<int32_t> out(3, -1);
    // Sampling needs the output of the last prompt token, so a skip of n still leads to one
    // decode, at position n - 1. For a prompt of 6 tokens that is position 5, which the sequence
    // still holds at this point.
    EXPECT_EQ(llmbridge_generate_tokens(context.get(), 1, prompt.data(), n, n, 3, nullptr, nullptr, out.data(), 3,
                                        &count, nullptr, &error),
              -1);
    EXPECT_EQ(takeError(error), "prefill decode failed at pos=" + std::to_string(n - 1));
    // Removes just the last position, so that the next decode continues directly after n - 2.
    ASSERT_TRUE(llmbridge_seq_rm(context.get(), 1, n - 1, -1));
    ASSERT_EQ(llmbridge_seq_pos_max(context.get(), 1), n - 2);

    llmbridge_metrics metrics{};
    EXPECT_EQ(llmbridge_generate_tokens(context.get(), 1, prompt.data(), n, n, 3, nullptr, nullptr, out.data(), 3,
                                        &count, &metrics, &error),
              3)
        << takeError(error);
    EXPECT_EQ(count, 3);
    // The metric repeats the skip that was asked for, although one of those tokens was decoded
    // again.
    EXPECT_EQ(metrics.cached_tokens, n);
    EXPECT_EQ(llmbridge_seq_pos_max(context.get(), 1), n + 3 - 1);
}

TEST_F(LlamaBridgeTest, decodesAPromptLongerThanTheBatchInChunks) {
    const ModelHandle model = load(s_letterFirst);
    ASSERT_NE(model, nullptr);
    struct Case {
        uint32_t nBatch;
        int promptTokens;
    };
    // The prompts split into 512 + 1, 512 + 512 + 276 and 256 + 256 + 188 tokens. The first has a
    // last chunk of a single token, the smallest there is. All of them fit into 2048 cells
    // together with the two generated tokens.
    const Case cases[] = {{512, 513}, {512, 1300}, {256, 700}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nBatch);
        // A new context for each case, because sequence 0 would otherwise still hold the previous
        // prompt.
        const ContextHandle context = contextFor(model.get(), 2048, c.nBatch);
        ASSERT_NE(context, nullptr);
        const std::vector<int32_t> prompt = longPrompt(context.get(), c.promptTokens);
        int32_t out[2] = {};
        int32_t count = 0;
        llmbridge_metrics metrics{};
        char* error = nullptr;
        EXPECT_EQ(llmbridge_generate_tokens(context.get(), 0, prompt.data(), c.promptTokens, 0, 2, nullptr, nullptr,
                                            out, 2, &count, &metrics, &error),
                  2)
            << takeError(error);
        EXPECT_EQ(metrics.prompt_tokens, c.promptTokens);
        // Positions run on across the chunks: 513 prompt tokens end at 512, and the two generated
        // ones take 513 and 514.
        EXPECT_EQ(llmbridge_seq_pos_max(context.get(), 0), c.promptTokens + 2 - 1);
    }
}

// A context of 512 cells takes a first chunk of 512 and no more: the chunk
// that does not fit names its first index, whatever the cached prefix.
TEST_F(LlamaBridgeTest, aFailingPromptChunkNamesItsFirstIndex) {
    const ModelHandle model = load(s_letterFirst);
    ASSERT_NE(model, nullptr);
    struct Case {
        int cached;
        int promptTokens;
        const char* expected;
    };
    // In the first case tokens 0 to 511 fill the context, and the chunk starting at 512 finds no
    // cell. In the second, 100 cells are taken and 600 tokens are left; their first chunk of 512
    // would need 612 cells, so it fails at its start, index 100.
    const Case cases[] = {
        {0, 600, "prefill decode failed at pos=512"},
        {100, 700, "prefill decode failed at pos=100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const ContextHandle context = contextFor(model.get(), 512, 512);
        ASSERT_NE(context, nullptr);
        const std::vector<int32_t> prompt = longPrompt(context.get(), c.promptTokens);
        char* error = nullptr;
        int32_t count = 0;
        // The skipped tokens must really be in the sequence, so they are decoded first, without
        // generating.
        if (c.cached > 0) {
            ASSERT_EQ(llmbridge_generate_tokens(context.get(), 0, prompt.data(), c.cached, 0, 0, nullptr, nullptr,
                                                nullptr, 0, &count, nullptr, &error),
                      0)
                << takeError(error);
        }
        int32_t out[2] = {-1, -1};
        // The call above may have set it to 0 already; the new value shows that the failing call
        // clears it.
        count = 9;
        llmbridge_metrics metrics{};
        EXPECT_EQ(llmbridge_generate_tokens(context.get(), 0, prompt.data(), c.promptTokens, c.cached, 2, nullptr,
                                            nullptr, out, 2, &count, &metrics, &error),
                  -1);
        EXPECT_EQ(takeError(error), c.expected);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(metrics.prompt_tokens, 0);
        // The handle stays usable.
        EXPECT_TRUE(llmbridge_seq_rm(context.get(), 0, -1, -1));
        // After the sequence is removed, 8 prompt tokens and one generated token fit easily. The
        // error pointer can be used again because takeError set it to null.
        EXPECT_EQ(llmbridge_generate_tokens(context.get(), 0, prompt.data(), 8, 0, 1, nullptr, nullptr, out, 2, &count,
                                            &metrics, &error),
                  1)
            << takeError(error);
    }
}

// A prompt that fills the context leaves no cell for the first generated
// token: the failure leaves the metrics zeroed and the count at 0.
TEST_F(LlamaBridgeTest, aFailedTokenDecodeIsReportedWithZeroedResults) {
    const ModelHandle model = load(s_letterFirst);
    ASSERT_NE(model, nullptr);
    const ContextHandle context = contextFor(model.get(), 512, 512);
    ASSERT_NE(context, nullptr);
    // The prompt takes all 512 cells in one chunk, so the prefill succeeds and the first sampled
    // token, due at position 512, is the one without a cell.
    const std::vector<int32_t> prompt = longPrompt(context.get(), 512);
    PieceRecord record;
    int32_t out[4] = {-1, -1, -1, -1};
    int32_t count = 9;
    llmbridge_metrics metrics{};
    char* error = nullptr;
    EXPECT_EQ(llmbridge_generate_tokens(context.get(), 0, prompt.data(), 512, 0, 4, recordPiece, &record, out, 4,
                                        &count, &metrics, &error),
              -1);
    EXPECT_EQ(takeError(error), "decode failed mid-generation");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(metrics.prompt_tokens, 0);
    EXPECT_EQ(metrics.generated_tokens, 0);
    // The callback saw the first piece before its decode failed. A caller that shows pieces as
    // they arrive may thus have shown text from a call that then fails with a count of 0.
    EXPECT_EQ(record.pieces.size(), 1u);

    // The full sequence has to be emptied before the context can take another prompt.
    EXPECT_TRUE(llmbridge_seq_rm(context.get(), 0, -1, -1));
    char* text = llmbridge_generate_text(context.get(), "hi", 2, &metrics, &error);
    ASSERT_NE(text, nullptr) << takeError(error);
    EXPECT_STREQ(text, "aa");
    std::free(text);
}

// A window of 16 keeps 768 cells for the windowed layers: a sequence that
// grows past them loses its early positions, and the lowest position says so.
TEST_F(LlamaBridgeTest, aSlidingWindowDropsEarlyPositions) {
    const ModelHandle model = load(s_windowed);
    ASSERT_NE(model, nullptr);
    // With 4096 cells the context itself has room for all 1200 tokens, so the window is what makes
    // the early positions go.
    const ContextHandle context = contextFor(model.get(), 4096, 512);
    ASSERT_NE(context, nullptr);
    const std::vector<int32_t> prompt = longPrompt(context.get(), 1200);
    int32_t count = 0;
    char* error = nullptr;
    // The first 300 tokens stay below the 768 cells of the windowed layers, so nothing has been
    // dropped yet and the lowest position is 0.
    ASSERT_EQ(llmbridge_generate_tokens(context.get(), 1, prompt.data(), 300, 0, 0, nullptr, nullptr, nullptr, 0,
                                        &count, nullptr, &error),
              0)
        << takeError(error);
    EXPECT_EQ(llmbridge_seq_pos_min(context.get(), 1), 0);
    // Skips those 300 and decodes the other 900, in chunks of 512 and 388. The sequence then spans
    // 1200 positions, more than 768.
    ASSERT_EQ(llmbridge_generate_tokens(context.get(), 1, prompt.data(), 1200, 300, 0, nullptr, nullptr, nullptr, 0,
                                        &count, nullptr, &error),
              0)
        << takeError(error);
    // Only the fact of a loss is checked and not where it begins. Positions below this minimum are
    // gone, so a caller that wants to go back into an earlier prefix has to look at the minimum,
    // as the maximum of 1199 does not reveal the gap.
    EXPECT_GT(llmbridge_seq_pos_min(context.get(), 1), 0);
    EXPECT_EQ(llmbridge_seq_pos_max(context.get(), 1), 1199);
}

TEST_F(LlamaBridgeTest, removesPositionRangesOfOneSequence) {
    const ModelHandle model = load(s_plain);
    ASSERT_NE(model, nullptr);
    const ContextHandle context = contextFor(model.get());
    ASSERT_NE(context, nullptr);
    const std::vector<int32_t> prompt = longPrompt(context.get(), 40);
    char* error = nullptr;
    int32_t count = 0;
    // Both sequences get the same 40 tokens at positions 0 to 39, so that a removal in one can be
    // told from a removal in both.
    for (const int32_t seq : {0, 1}) {
        ASSERT_EQ(llmbridge_generate_tokens(context.get(), seq, prompt.data(), 40, 0, 0, nullptr, nullptr, nullptr, 0,
                                            &count, nullptr, &error),
                  0)
            << takeError(error);
    }
    // An end of -1 means up to the last position: 25 to 39 go and 24 is the new maximum. A start
    // of -1 means from the beginning, so the pair of them further down empties the sequence, which
    // then answers -1 for both its ends.
    EXPECT_TRUE(llmbridge_seq_rm(context.get(), 1, 25, -1));
    EXPECT_EQ(llmbridge_seq_pos_max(context.get(), 1), 24);
    EXPECT_EQ(llmbridge_seq_pos_max(context.get(), 0), 39);
    EXPECT_TRUE(llmbridge_seq_rm(context.get(), 1, -1, -1));
    EXPECT_EQ(llmbridge_seq_pos_max(context.get(), 1), -1);
    EXPECT_EQ(llmbridge_seq_pos_min(context.get(), 1), -1);
    EXPECT_EQ(llmbridge_seq_pos_min(context.get(), 0), 0);
}

// The seam the actor's tests use: the real table reaches these functions,
// and a copy with one entry replaced refuses trims while the rest works.
TEST_F(LlamaBridgeTest, aWrappedTableRefusesTrimsAndKeepsTheRest) {
    const LlamaBridgeFunctions& real = llamaBridgeFunctions();
    EXPECT_TRUE(real.linked);
    // Compares addresses: the table must hold the functions that the other tests call directly.
    EXPECT_EQ(real.seq_rm, &llmbridge_seq_rm);
    EXPECT_EQ(real.generate_tokens, &llmbridge_generate_tokens);

    // A copy by value, so replacing an entry leaves the shared table as it is for everyone else.
    LlamaBridgeFunctions wrapped = real;
    wrapped.seq_rm = [](llmbridge_context* context, int32_t seq, int32_t p0, int32_t p1) {
        // A trim has a start of 0 or more and is refused before the library is asked, so the
        // sequence does not change. A full removal starts at -1 and goes through to the real
        // function. The lambda captures nothing, which is what lets it convert to a plain function
        // pointer.
        return p0 < 0 && llmbridge_seq_rm(context, seq, p0, p1);
    };
    const ModelHandle model = load(s_plain);
    ASSERT_NE(model, nullptr);
    const ContextHandle context = contextFor(model.get());
    ASSERT_NE(context, nullptr);
    const std::vector<int32_t> prompt = longPrompt(context.get(), 70);
    int32_t count = 0;
    // The metrics and the error pointer may both be null when the caller needs neither.
    ASSERT_EQ(wrapped.generate_tokens(context.get(), 1, prompt.data(), 70, 0, 0, nullptr, nullptr, nullptr, 0, &count,
                                      nullptr, nullptr),
              0);
    // The refused trim leaves all 70 tokens in place, so the maximum stays at 69 and not at 63.
    EXPECT_FALSE(wrapped.seq_rm(context.get(), 1, 64, -1));
    EXPECT_EQ(wrapped.seq_pos_max(context.get(), 1), 69);
    EXPECT_TRUE(wrapped.seq_rm(context.get(), 1, -1, -1));
    EXPECT_EQ(wrapped.seq_pos_max(context.get(), 1), -1);
}

// The library's lines reach our log under its tag and never standard error,
// the refusal of a broken file included.
TEST_F(LlamaBridgeTest, theLibrarysLogGoesIntoOursNotStandardError) {
    const TempDir folder;
    const std::string errPath = encodedPath(folder.file(u"stderr.txt"_s));
    const std::string broken = encodedPath(folder.file(u"broken.gguf"_s));
    std::ofstream(broken, std::ios::binary) << "GGUF but nothing else";
    // Set up before the loads below, so that their lines are captured.
    LogCapture log;
    // Text already buffered must reach the real standard error now; after the switch it would land
    // in the file and count as the library's.
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int file = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    // Redirects the descriptor itself, so output written by C code is caught as well as that of
    // C++ streams.
    dup2(file, STDERR_FILENO);
    {
        // The inner block ends the handles' lives while the redirection still stands, so anything
        // printed while freeing them would be caught too.
        const ModelHandle model(llmbridge_load_model(s_plain.c_str(), 999, nullptr));
        const ContextHandle context(model ? llmbridge_new_context(model.get(), 512, 512, kBridgeThreads, nullptr)
                                          : nullptr);
        const ModelHandle refused(llmbridge_load_model(broken.c_str(), 999, nullptr));
        EXPECT_NE(context, nullptr);
        EXPECT_EQ(refused, nullptr);
    }
    // Flushed before the descriptor is put back; otherwise buffered text would go to the real
    // standard error and the file would look empty.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(file);
    EXPECT_EQ(std::filesystem::file_size(errPath), 0u);
    // An empty file alone could also mean that the library said nothing, so at least one tagged
    // line must have arrived in the log.
    EXPECT_GT(log.countStartingWith(u"[llama.cpp] "_s), 0);
}

// Both libraries of the tree run on one ggml in one process: a speech model
// and a language model loaded side by side, and both work.
TEST_F(LlamaBridgeTest, runsBesideTheVirevidLibrary) {
    const std::string speechPath = encodedPath(s_folder->file(u"ggml-tiny-random.bin"_s));
    writeVirevidSpeechModel(speechPath, VirevidSpeechModelShape::tiny(), kBridgeSeed);
    VirevidCppRuntime virevid;
    const VirevidContextParams params = virevid.virevid_context_default_params();
    // Only the speech model is loaded at this point. Its state is made at the end, after the
    // language model has been loaded and has generated, so the speech side is used again with both
    // in memory.
    VirevidCppContext* speech = virevid.virevid_init_from_file_with_params_no_state(speechPath.c_str(), params);
    ASSERT_NE(speech, nullptr);
    const ModelHandle model = load(s_letterFirst);
    ASSERT_NE(model, nullptr);
    const ContextHandle context = contextFor(model.get());
    ASSERT_NE(context, nullptr);
    char* error = nullptr;
    char* text = llmbridge_generate_text(context.get(), "hi", 3, nullptr, &error);
    ASSERT_NE(text, nullptr) << takeError(error);
    EXPECT_STREQ(text, "aaa");
    std::free(text);
    VirevidCppState* state = virevid.virevid_init_state(speech);
    EXPECT_NE(state, nullptr);
    if (state != nullptr)
        virevid.virevid_free_state(state);
    // The context goes last, after the state that was made from it.
    virevid.virevid_free(speech);
}

// Loading and freeing a model and its context again and again must not
// grow the process: the resident size after 50 cycles stays within a few
// MB of that after 10.
TEST_F(LlamaBridgeTest, loadUnloadCyclesDoNotGrowTheProcess) {
    // The handles are locals, so each run ends by freeing the context and then the model. An
    // ASSERT in a lambda returns from the lambda only, so a failed cycle is recorded and the loops
    // below carry on.
    const auto cycle = [] {
        char* error = nullptr;
        ModelHandle model(llmbridge_load_model(s_plain.c_str(), 999, &error));
        ASSERT_NE(model, nullptr) << takeError(error);
        ContextHandle context(llmbridge_new_context(model.get(), 4096, 512, kBridgeThreads, &error));
        ASSERT_NE(context, nullptr) << takeError(error);
        char* text = llmbridge_generate_text(context.get(), "hello", 2, nullptr, &error);
        ASSERT_NE(text, nullptr) << takeError(error);
        std::free(text);
    };
    // The first ten cycles are left out of the comparison, because one-time set-up and memory that
    // the allocator keeps for reuse would look like growth.
    for (int i = 0; i < 10; ++i)
        cycle();
    const std::int64_t after10 = residentBytes();
    for (int i = 10; i < 50; ++i)
        cycle();
    const std::int64_t after50 = residentBytes();
    // The limit is 4194304 bytes over 40 cycles, so steady growth of more than about 102 KiB per
    // cycle fails the test. Smaller differences pass, since the resident size moves a little on
    // its own.
    EXPECT_LT(after50 - after10, 4ll << 20) << "after 10: " << after10 << " after 50: " << after50;
    // Printed on success as well, so slow growth below the limit can be seen in the test output.
    std::printf("resident after 10 cycles: %lld bytes, after 50: %lld bytes\n", static_cast<long long>(after10),
                static_cast<long long>(after50));
}

} // namespace
