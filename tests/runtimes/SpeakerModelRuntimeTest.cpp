/*
 * Checks the memory layout and element access of the speaker model's arrays, and the runtime that
 * refuses every model. The allocator is compared with strides and sizes worked out by hand, and
 * element access is then checked against the raw storage behind it. The last test covers the
 * errors that callers can tell apart by whether they are persistent.
 */
#include "runtimes/speakermodel/SpeakerModelRuntime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

bool speakerArrayAllZero(const SpeakerMultiArray& array) {
    // Looks at the whole storage, padding included, and not just the elements of the shape.
    const auto* bytes = static_cast<const unsigned char*>(array.data());
    for (qint64 i = 0; i < array.storageBytes(); ++i)
        if (bytes[i] != 0)
            return false;
    return true;
}

} // namespace

// The model reads the allocator's arrays by their strides, so each layout
// rule matters: a wrong padding or outer stride puts rows in the wrong place.
TEST(SpeakerAlignedArrayAllocator, padsRowsToSixteenAndAlignsStorage) {
    struct Case {
        std::vector<qint64> shape;
        SpeakerArrayElementType type;
        std::vector<qint64> strides;
        qint64 bytes;
    };
    using Type = SpeakerArrayElementType;
    // Strides build from the inside: {2, 3, 17} pads 17 to 32, then 3 * 32 = 96, and 2 * 96
    // elements of 2 bytes make 384. Storage is rounded up to 64 bytes, so one int32 takes 64, and
    // so does the shape with a zero dimension, whose outer stride is 0.
    const Case cases[] = {
        {{1, 1056, 128}, Type::float32, {1056 * 128, 128, 1}, 1056 * 128 * 4},
        {{1, 436, 512}, Type::float32, {436 * 512, 512, 1}, 436 * 512 * 4},
        {{1}, Type::int32, {1}, 64},
        {{1, 3, 5}, Type::float32, {48, 16, 1}, 192},
        {{2, 3, 17}, Type::float16, {96, 32, 1}, 384},
        {{1, 1, 1, 20}, Type::float32, {32, 32, 32, 1}, 128},
        {{1, 0, 8}, Type::float32, {0, 16, 1}, 64},
    };
    const SpeakerAlignedArrayAllocator allocator;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.shape));
        const SpeakerMultiArray array = allocator.makeArray(c.shape, c.type);
        EXPECT_EQ(array.shape(), c.shape);
        EXPECT_EQ(array.strides(), c.strides);
        EXPECT_EQ(array.elementType(), c.type);
        EXPECT_EQ(array.storageBytes(), c.bytes);
        EXPECT_EQ(array.storageBytes() % 64, 0);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(array.data()) % 64, 0u);
        EXPECT_TRUE(speakerArrayAllZero(array));
    }
}

// Element access goes through the strides, so a padded row's gap is never
// read or written, and each element type keeps its own precision.
TEST(SpeakerMultiArray, readsAndWritesElementsThroughTheirStrides) {
    SpeakerAlignedArrayAllocator allocator;
    // Indices count the elements of the shape in row order. The strides are {32, 16, 1}, so index
    // 3, the start of row 1, lands at offset 16 and offsets 3 to 15 stay unused.
    SpeakerMultiArray padded = allocator.makeArray({1, 2, 3}, SpeakerArrayElementType::float32);
    for (qint64 i = 0; i < 6; ++i)
        padded.setValue(i, double(i) + 0.25);
    const auto* floats = static_cast<const float*>(padded.data());
    EXPECT_FLOAT_EQ(floats[2], 2.25f);
    EXPECT_FLOAT_EQ(floats[3], 0.0f); // padding of row 0
    EXPECT_FLOAT_EQ(floats[16], 3.25f);
    EXPECT_DOUBLE_EQ(padded.value(5), 5.25);
    EXPECT_DOUBLE_EQ(padded.value(6), 0.0); // past the shape

    SpeakerMultiArray halves = SpeakerMultiArray::make({4}, SpeakerArrayElementType::float16);
    halves.setValue(1, 0.1);
    // 0.1 has no exact half-precision form, so the value read back is the rounded one.
    EXPECT_DOUBLE_EQ(halves.value(1), double(float(_Float16(0.1))));
    EXPECT_EQ(halves.strides(), std::vector<qint64>{1});

    SpeakerMultiArray integers = SpeakerMultiArray::make({2, 2}, SpeakerArrayElementType::int32);
    integers.setValue(3, -7);
    EXPECT_EQ(static_cast<const qint32*>(integers.data())[3], -7);
    // make packs rows without padding; the allocator would give this shape strides {16, 1}.
    EXPECT_EQ(integers.strides(), (std::vector<qint64>{2, 1}));

    // Copying takes a reference to the same storage and not a second buffer.
    const SpeakerMultiArray copy = integers;
    EXPECT_TRUE(copy.sharesStorageWith(integers));
    EXPECT_DOUBLE_EQ(copy.value(3), -7.0);
}

TEST(SpeakerMultiArray, refusesImpossibleShapes) {
    // In turn: a negative dimension, 2^80 elements, which overflow qint64, and a stride count that
    // does not match the shape.
    EXPECT_THROW(SpeakerMultiArray::make({1, -1}, SpeakerArrayElementType::float32), SpeakerModelRuntimeError);
    EXPECT_THROW(SpeakerMultiArray::make({qint64(1) << 40, qint64(1) << 40}, SpeakerArrayElementType::float32),
                 SpeakerModelRuntimeError);
    EXPECT_THROW(SpeakerMultiArray::withLayout({2, 2}, {1}, SpeakerArrayElementType::float32),
                 SpeakerModelRuntimeError);
    // 2^60 floats are 2^62 bytes, which still fits qint64, so here the size itself has to be
    // refused.
    EXPECT_THROW(SpeakerAlignedArrayAllocator().makeArray({qint64(1) << 30, qint64(1) << 30},
                                                          SpeakerArrayElementType::float32),
                 SpeakerModelRuntimeError);
}

// The program's runtime: every load fails at once with the persistent error
// that readiness reports without a download or a repair.
TEST(UnavailableSpeakerModelRuntime, failsEveryLoadWithThePersistentUnavailableError) {
    UnavailableSpeakerModelRuntime runtime;
    EXPECT_FALSE(runtime.isAvailable());
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            runtime.loadModel(QStringLiteral("/nonexistent/model.mlmodelc"), SpeakerComputeUnits::all);
            // Reached only when nothing was thrown; without it a successful load would pass
            // unnoticed.
            ADD_FAILURE() << "the load succeeded";
        } catch (const SpeakerModelRuntimeError& error) {
            EXPECT_EQ(error.kind(), SpeakerModelRuntimeError::Kind::runtimeUnavailable);
            EXPECT_TRUE(error.isPersistent());
            EXPECT_EQ(error.code(), QStringLiteral("runtime_unavailable"));
            EXPECT_TRUE(error.userText().contains(QStringLiteral("cannot run in this build")));
        }
    }
    try {
        runtime.compileModel(QStringLiteral("/nonexistent/model.mlpackage"));
        ADD_FAILURE() << "the compile succeeded";
    } catch (const SpeakerModelRuntimeError& error) {
        EXPECT_TRUE(error.isPersistent());
    }
    // An ordinary load failure is not persistent, in contrast to the unavailable runtime.
    EXPECT_FALSE(SpeakerModelRuntimeError::loadFailed(QStringLiteral("x")).isPersistent());
}
