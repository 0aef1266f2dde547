/*
 * Runs the model file check over generated files: good ones first, then a table of damaged ones.
 * Both tests write a tiny model with writeParakeetModel and use the layout it returns, either for
 * the expected size or for the offsets to cut and patch at. A good file is opened through a link
 * and its header compared with the shape that was written. Damaged files are mostly altered copies
 * of one good file held in memory, and each must give its problem text and its truncated flag.
 */
#include "runtimes/parakeet/ParakeetModelFileCheck.h"

#include "ParakeetTestFiles.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"
#include "virevid-model-gen/VirevidModelFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;
using namespace parakeetfiles;

// Every weight type the generator writes passes, through a link too, and
// the header reads back as written.
TEST(ParakeetModelFileCheck, passesGeneratedModelsAndReadsTheirHeader) {
    TempDir folder;
    for (const int ftype : {0, 1, 7}) {
        SCOPED_TRACE(ftype);
        ParakeetModelShape shape = ParakeetModelShape::tiny();
        shape.ftype = ftype;
        // One and two prediction layers both have to pass; the damage table below has three
        // refused.
        shape.n_pred_layers = ftype == 0 ? 1 : 2;
        const std::string path = encoded(folder.file(u"model-%1.bin"_s.arg(ftype)));
        const ParakeetModelFileLayout layout = writeParakeetModel(path, shape, kSeed);
        const std::string link = path + ".link";
        // Stops the test if the link cannot be made, since the check would then fail on a missing
        // file and hide the cause.
        ASSERT_EQ(::symlink(path.c_str(), link.c_str()), 0);

        const ParakeetModelFileCheck check(link.c_str());
        EXPECT_TRUE(check.passed()) << check.problem().toStdString();
        EXPECT_FALSE(check.truncated());
        // Zero is a valid descriptor number, so only a negative one would mean that no file is
        // open.
        EXPECT_GE(check.descriptor(), 0);
        // This is the size of the link's target; measuring the link itself would give the length
        // of its path text.
        EXPECT_EQ(check.size(), layout.fileSize);
        const ParakeetModelFileHeader& header = check.header();
        EXPECT_EQ(header.vocabularySize, shape.n_vocab);
        EXPECT_EQ(header.audioContext, shape.n_audio_ctx);
        EXPECT_EQ(header.audioState, shape.n_audio_state);
        EXPECT_EQ(header.audioHeads, shape.n_audio_head);
        EXPECT_EQ(header.audioLayers, shape.n_audio_layer);
        EXPECT_EQ(header.mels, shape.n_mels);
        EXPECT_EQ(header.ftype, ftype);
        EXPECT_EQ(header.fft, shape.n_fft);
        EXPECT_EQ(header.subsamplingFactor, shape.subsampling_factor);
        EXPECT_EQ(header.subsamplingChannels, shape.n_subsampling_channels);
        EXPECT_EQ(header.convKernel, shape.n_conv_kernel);
        EXPECT_EQ(header.predictionDim, shape.n_pred_dim);
        EXPECT_EQ(header.predictionLayers, shape.n_pred_layers);
        EXPECT_EQ(header.durations, (std::vector<int>{0, 1, 2, 3, 4}));
        EXPECT_EQ(header.maxTokensPerStep, shape.n_max_tokens);
    }
}

// Each way a file can be unfit is told apart in the problem, and whether the
// file ends before what it declares.
TEST(ParakeetModelFileCheck, tellsEveryDamageApart) {
    TempDir folder;
    const ParakeetModelShape shape = ParakeetModelShape::tiny();
    const std::string goodPath = encoded(folder.file(u"good.bin"_s));
    const ParakeetModelFileLayout layout = writeParakeetModel(goodPath, shape, kSeed);
    const std::string good = readAll(goodPath);
    const std::string virevidSpeech = encoded(folder.file(u"virevid-speech.bin"_s));
    writeVirevidSpeechModel(virevidSpeech, VirevidSpeechModelShape::tiny(), kSeed);
    const std::string virevidVad = encoded(folder.file(u"virevid-vad.bin"_s));
    writeVirevidVadModel(virevidVad, kSeed);

    using Damage = std::function<std::string(const std::string& path)>;
    // The bytes are made when the case runs, not when the table is built, so the table holds no
    // damaged copies.
    const auto bytes = [](std::function<std::string()> make) -> Damage {
        return [make](const std::string& path) {
            writeAll(path, make());
            return path;
        };
    };
    // The offset and value are captured by copy because they are parameters that are gone when the
    // case runs, while `good` outlives the table. Four bytes are overwritten and the file keeps
    // its length, so a patched file counts as truncated only if the new value claims more data
    // than there is.
    const auto patched = [&](std::uint64_t offset, std::int32_t value) {
        return bytes([&good, offset, value] {
            std::string damaged = good;
            putInt32(damaged, offset, value);
            return damaged;
        });
    };
    // Keeps the first `size` bytes; cutAt(0) leaves an existing file with nothing in it.
    const auto cutAt = [&](std::uint64_t size) { return bytes([&good, size] { return good.substr(0, size); }); };
    const ParakeetModelFileLayout::Tensor& first = layout.tensors.front();
    // An empty `problem` asks only that the text starts with "truncated ".
    struct Case {
        const char* name;
        Damage damage;
        QString problem;
        bool truncated;
    };
    // headerField(2) is 4 + 4 * 2 = 12, the audio state. In a tensor record the dimension count is
    // at 0, the type at 8 and the first dimension at 12. The window case steps over the mel
    // filters, 8 + 4 * 16 * 33 = 2120 bytes past the header, the span firstPieceLength derives
    // from the shape. That literal has to follow the tiny shape if its mels or FFT size change.
    const Case cases[] = {
        {"empty", cutAt(0), u"empty file"_s, true},
        {"cut in the header", cutAt(layout.headerEnd - 2), u"truncated header"_s, true},
        {"cut in half", cutAt(layout.fileSize / 2), {}, true},
        {"no tensors", cutAt(layout.tensorsBegin), u"missing tensor decoder.prediction.dec_rnn.lstm.bias_h_l0"_s, true},
        {"last tensor short", cutAt(layout.fileSize - 1),
         u"truncated tensor data of joint.joint_net.2.bias"_s, true},
        {"a piece longer than the file", patched(firstPieceLength(shape, layout), 0x7fffffff),
         u"the header claims more than the file holds: vocabulary"_s, true},
        {"more elements than the loader counts", patched(first.recordOffset + 12, 0x7fffff00), u"tensor too large"_s,
         false},
        {"wrong magic", patched(0, 0x12345678), u"not a Parakeet model file"_s, false},
        {"a Virevid speech model", [&](const std::string&) { return virevidSpeech; },
         u"a Virevid model file, not a Parakeet model file"_s, false},
        {"a Virevid voice-activity model", [&](const std::string&) { return virevidVad; },
         u"a Virevid model file, not a Parakeet model file"_s, false},
        {"a wider state than the tensors", patched(headerField(2), 64),
         u"tensor encoder.pre_encode.out.weight has other dimensions than the header declares"_s, false},
        {"three prediction layers", patched(headerField(12), 3), u"implausible hyper-parameter: prediction layers"_s,
         false},
        {"heads that do not divide the state", patched(headerField(3), 3),
         u"implausible hyper-parameter: audio heads"_s, false},
        {"another subsampling", patched(headerField(8), 4), u"implausible hyper-parameter: subsampling factor"_s,
         false},
        {"an unknown weight type", patched(headerField(6), 5), u"unknown weight type"_s, false},
        {"a window wider than the FFT", patched(layout.headerEnd + 8 + 4 * 16 * 33, 65),
         u"analysis window does not fit the FFT"_s, false},
        {"f16 where the loader keeps f32", patched(layout.tensors[1].recordOffset + 8, 1),
         u"tensor encoder.pre_encode.out.bias has another type than the header declares"_s, false},
        {"five dimensions", patched(first.recordOffset, 5), u"bad tensor dimension count"_s, false},
        {"a directory",
         [](const std::string& path) {
             std::filesystem::create_directory(path);
             return path;
         },
         u"not a regular file"_s, false},
        {"a FIFO",
         [](const std::string& path) {
             // Opening a FIFO for reading normally blocks until a writer comes, so a check that
             // did so would hang here. Mode 0600 keeps the refusal from being about permissions.
             EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
             return path;
         },
         u"not a regular file"_s, false},
        {"missing", [](const std::string& path) { return path; }, u"cannot open (ENOENT)"_s, false},
    };
    // Gives each case a path of its own, damaged-1.bin onwards, so the directory and the FIFO are
    // in no other case's way and the missing file really is missing.
    int counter = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The path to check is the one the damage returns: the two Virevid cases ignore their
        // argument and name a file written earlier.
        const std::string path = c.damage(encoded(folder.file(u"damaged-%1.bin"_s.arg(++counter))));
        const ParakeetModelFileCheck check(path.c_str());
        EXPECT_FALSE(check.passed());
        // Where the half-way cut falls depends on the layout, so the part named after "truncated "
        // is left open.
        if (c.problem.isEmpty()) {
            EXPECT_TRUE(check.problem().startsWith(u"truncated "_s)) << check.problem().toStdString();
        } else {
            EXPECT_EQ(check.problem(), c.problem);
        }
        EXPECT_EQ(check.truncated(), c.truncated) << check.problem().toStdString();
    }
}
