/*
 * Checks that VirevidAudioSamples gives the same read access to float samples whether they come
 * from a vector it takes over or from a raw file mapped by loadMapped. The loader is told how many
 * samples to expect and reports a disagreement with the file as a typed error. The file tests
 * write their input into a temporary folder first, then load it and compare samples, errors or the
 * file itself.
 */
#include "recognition/virevid/VirevidAudioSamples.h"

#include "core/PosixError.h"
#include "recognition/virevid/VirevidAudioSamplesError.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <stdexcept>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// A short write throws, since the tests depend on the exact file size. The QFile closes on return,
// which flushes its buffer before the caller loads the path.
QString writeSampleBytes(const TempDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.file(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write the fixture");
    return path;
}

// Copies the floats as they lie in memory, 4 bytes each in the host's byte order, so four values
// make 16 bytes. The returned array owns its copy and may outlive the vector.
QByteArray floatBytes(const std::vector<float>& values) {
    return QByteArray(reinterpret_cast<const char*>(values.data()), static_cast<qsizetype>(values.size() * 4));
}

} // namespace

TEST(VirevidAudioSamples, anArrayIsHandedOutInPlace) {
    std::vector<float> values {0.25f, -0.5f, 1.0f};
    // Taken before the move, because the vector gives up its buffer there. Moving a vector hands
    // over the same allocation, so an equal address later proves that no sample was copied.
    const float* const buffer = values.data();
    const VirevidAudioSamples samples(std::move(values));
    EXPECT_EQ(samples.storage(), VirevidAudioSamples::Storage::array);
    EXPECT_EQ(samples.count(), 3);
    EXPECT_EQ(samples.samples().data(), buffer);
    EXPECT_EQ(samples.samples()[1], -0.5f);
}

TEST(VirevidAudioSamples, mapsANormalisedFileWithoutChangingIt) {
    TempDir dir;
    const std::vector<float> values {0.0f, 0.125f, -0.75f, 0.5f};
    const QString path = writeSampleBytes(dir, u"normalized-a.f32"_s, floatBytes(values));
    // Read before loading, so that a rewrite with identical bytes could still show up as a changed
    // time.
    const QDateTime modified = QFileInfo(path).lastModified();

    const VirevidAudioSamples samples = VirevidAudioSamples::loadMapped(path, 4);
    EXPECT_EQ(samples.storage(), VirevidAudioSamples::Storage::mapped);
    EXPECT_EQ(samples.count(), 4);
    EXPECT_EQ(std::vector<float>(samples.samples().begin(), samples.samples().end()), values);
    // The end is exclusive: 1 to 3 yields the samples at indexes 1 and 2.
    EXPECT_EQ(samples.slice(1, 3), (std::vector<float> {0.125f, -0.75f}));

    // Reads the file again while the samples object is still alive, so the comparison covers the
    // time the mapping is in use.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), floatBytes(values));
    EXPECT_EQ(QFileInfo(path).lastModified(), modified);
}

TEST(VirevidAudioSamples, refusesAFileOfTheWrongSize) {
    struct Case {
        qsizetype bytes;
        qint64 expected;
        VirevidAudioSamplesError::Code code;
        QString description;
    };
    using Code = VirevidAudioSamplesError::Code;
    // Alignment is judged before the count: 10 bytes leave a remainder of 2 and would also miss
    // the expected 3 samples, yet the alignment error is the one reported. Whole multiples of 4 go
    // on to the count check, where 8 bytes give 2 samples and 16 give 4. An empty file is aligned
    // and fails only because one sample was expected.
    const std::vector<Case> cases {
        {10, 3, Code::notFloat32Aligned, u"Mapped audio payload is not Float32 aligned"_s},
        {11, 3, Code::notFloat32Aligned, u"Mapped audio payload is not Float32 aligned"_s},
        {8, 3, Code::sampleCountChanged, u"Mapped audio sample count changed (expected 3, got 2)"_s},
        {16, 3, Code::sampleCountChanged, u"Mapped audio sample count changed (expected 3, got 4)"_s},
        {0, 1, Code::sampleCountChanged, u"Mapped audio sample count changed (expected 1, got 0)"_s},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const QString path = writeSampleBytes(dir, u"sized-%1.f32"_s.arg(c.bytes), QByteArray(c.bytes, '\x01'));
        try {
            VirevidAudioSamples::loadMapped(path, c.expected);
            ADD_FAILURE() << "loaded";
        } catch (const VirevidAudioSamplesError& error) {
            EXPECT_EQ(error.number(), c.code);
            EXPECT_EQ(error.errorDomain(), u"VirevidAudioSamples"_s);
            EXPECT_EQ(error.domainCode(), static_cast<qint64>(c.code));
            EXPECT_EQ(error.userText(), c.description);
        }
        // A refused file must keep its length, neither padded nor cut to fit.
        EXPECT_EQ(QFileInfo(path).size(), c.bytes);
    }
}

TEST(VirevidAudioSamples, aMissingFileFailsWithThePlatformsError) {
    TempDir dir;
    try {
        VirevidAudioSamples::loadMapped(dir.file(u"gone.f32"_s), 3);
        ADD_FAILURE() << "loaded";
    } catch (const PosixError& error) {
        EXPECT_EQ(error.errorNumber(), ENOENT);
    }
}

TEST(VirevidAudioSamples, anEmptyFileHoldsNoSamples) {
    TempDir dir;
    const QString path = writeSampleBytes(dir, u"empty.f32"_s, {});
    // POSIX mmap rejects a length of zero, so an empty file needs its own path to succeed. With 0
    // samples expected it is valid input, and the empty slice at its start is allowed.
    const VirevidAudioSamples samples = VirevidAudioSamples::loadMapped(path, 0);
    EXPECT_EQ(samples.count(), 0);
    EXPECT_TRUE(samples.slice(0, 0).empty());
}

// The library counts samples in 32 bits; a longer input must not wrap.
TEST(VirevidAudioSamples, refusesMoreSamplesThanTheLibraryCanCount) {
    TempDir dir;
    const QString path = dir.file(u"long.f32"_s);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const qint64 count = VirevidAudioSamples::kMaximumCount + 1;
    // Sparse: no disk space is used.
    ASSERT_TRUE(file.resize(count * 4));
    file.close();
    try {
        // The expected count matches the file and the size is a multiple of 4, so the limit is the
        // only reason left to refuse it.
        VirevidAudioSamples::loadMapped(path, count);
        ADD_FAILURE() << "loaded";
    } catch (const VirevidAudioSamplesError& error) {
        EXPECT_EQ(error.number(), VirevidAudioSamplesError::Code::tooManySamples);
    }
}

TEST(VirevidAudioSamples, slicesCopyTheRangeAndRefuseOneOutside) {
    const VirevidAudioSamples samples(std::vector<float> {1, 2, 3, 4, 5});
    EXPECT_EQ(samples.slice(0, 5), (std::vector<float> {1, 2, 3, 4, 5}));
    EXPECT_EQ(samples.slice(3, 5), (std::vector<float> {4, 5}));
    EXPECT_TRUE(samples.slice(2, 2).empty());
    EXPECT_NE(samples.slice(0, 2).data(), samples.samples().data());
    // The pairs cover a negative start, a start after the end, an end past the 5 samples, and an
    // empty range lying wholly outside. The last one shows that being empty does not excuse a
    // range from the bounds check.
    for (const auto& [start, end] : std::vector<std::pair<qint64, qint64>> {{-1, 2}, {3, 2}, {0, 6}, {6, 6}})
        EXPECT_THROW(samples.slice(start, end), std::out_of_range) << start << ".." << end;
}
