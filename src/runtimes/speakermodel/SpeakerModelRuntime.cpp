/*
 * Implements the multi-arrays passed to and from the speaker model, the errors of its runtime, and
 * the runtime that always refuses. An array is made in two steps: make or the aligned allocator
 * works out the strides, then withLayout checks them, sizes the storage and allocates it
 * zero-filled. Strides and offsets are counted in elements and become bytes only at allocation and
 * access. Reads and writes by index share one offset calculation, so padding between rows is
 * skipped. Sizes go through a checked product, which turns an oversized shape into an
 * arrayCreationFailed error instead of an overflow.
 */
#include "runtimes/speakermodel/SpeakerModelRuntime.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdlib>
#include <cstring>
#include <limits>

using namespace Qt::Literals::StringLiterals;

// The factor between element offsets and bytes; sizing and access both use it, so a new element
// type must be given its width here.
qint64 speakerArrayElementBytes(SpeakerArrayElementType type) {
    return type == SpeakerArrayElementType::float16 ? 2 : 4;
}

SpeakerModelRuntimeError::SpeakerModelRuntimeError(Kind kind, QString code, QString userText, QString logDetail)
    : Error(std::move(code), std::move(userText), std::move(logDetail)), m_kind(kind) {
    // Follows the order of Kind, so moving an enumerator changes the index.
    setKindIndex(static_cast<int>(kind));
}

SpeakerModelRuntimeError SpeakerModelRuntimeError::runtimeUnavailable(QStringView operation) {
    return SpeakerModelRuntimeError(
        Kind::runtimeUnavailable, u"runtime_unavailable"_s,
        QCoreApplication::translate("SpeakerModelRuntimeError",
                                    "The speaker model cannot run in this build: it has no speaker-model runtime."),
        u"runtime unavailable: %1 needs the speaker-model runtime, which this build does not include"_s.arg(
            operation));
}

SpeakerModelRuntimeError SpeakerModelRuntimeError::compileFailed(const QString& detail) {
    return SpeakerModelRuntimeError(
        Kind::compileFailed, u"speaker_model_compile_failed"_s,
        QCoreApplication::translate("SpeakerModelRuntimeError", "The speaker model could not be compiled."), detail);
}

SpeakerModelRuntimeError SpeakerModelRuntimeError::loadFailed(const QString& detail) {
    return SpeakerModelRuntimeError(
        Kind::loadFailed, u"speaker_model_load_failed"_s,
        QCoreApplication::translate("SpeakerModelRuntimeError", "The speaker model could not be loaded."), detail);
}

SpeakerModelRuntimeError SpeakerModelRuntimeError::predictionFailed(const QString& detail) {
    return SpeakerModelRuntimeError(
        Kind::predictionFailed, u"speaker_model_prediction_failed"_s,
        QCoreApplication::translate("SpeakerModelRuntimeError", "The speaker model could not make a prediction."),
        detail);
}

// Also thrown by the array code below, which puts the shape in the detail.
SpeakerModelRuntimeError SpeakerModelRuntimeError::arrayCreationFailed(const QString& detail) {
    return SpeakerModelRuntimeError(
        Kind::arrayCreationFailed, u"speaker_model_array_failed"_s,
        QCoreApplication::translate("SpeakerModelRuntimeError", "The speaker model's arrays could not be made."),
        detail);
}

// Aligned, zero-filled bytes, released with the last array handle.
struct SpeakerMultiArray::Storage {
    // Does not throw when the allocation fails: the pointer stays null and withLayout checks it.
    // The size must be a multiple of the alignment, which withLayout sees to by rounding.
    Storage(std::size_t bytes, std::size_t alignment) : size(bytes) {
        bytesPointer = std::aligned_alloc(alignment, bytes);
        if (bytesPointer)
            std::memset(bytesPointer, 0, bytes);
    }
    ~Storage() { std::free(bytesPointer); }
    // A copy would free the same bytes twice; array handles share the storage through a shared_ptr
    // instead.
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    void* bytesPointer = nullptr;
    std::size_t size = 0;
};

namespace {

// Bounds element counts as well as bytes, which keeps the sums and products of sizes far inside
// the range of qint64.
constexpr qint64 kSpeakerArrayMaxBytes = qint64(1) << 40;

// a x b, or -1 when it passes the largest array this runtime makes.
qint64 speakerArrayCheckedProduct(qint64 a, qint64 b) {
    if (a < 0 || b < 0)
        return -1;
    // Dividing the limit tests the product before it is formed, so the multiplication below cannot
    // overflow. A zero factor skips the division and gives 0.
    if (a != 0 && b > kSpeakerArrayMaxBytes / a)
        return -1;
    return a * b;
}

// Text for error details: dimensions 2 and 3 give "[2, 3]", rank 0 gives "[]".
QString speakerArrayShapeText(const std::vector<qint64>& shape) {
    QStringList parts;
    for (qint64 dimension : shape)
        parts.append(QString::number(dimension));
    return u"["_s + parts.join(u", "_s) + u"]"_s;
}

} // namespace

SpeakerMultiArray SpeakerMultiArray::make(std::vector<qint64> shape, SpeakerArrayElementType type) {
    std::vector<qint64> strides(shape.size(), 1);
    qint64 stride = 1;
    // Goes from the last dimension outwards, each stride being the product of the dimensions
    // inside it: shape [2, 3, 4] gets strides 12, 4, 1.
    for (std::size_t i = shape.size(); i-- > 0;) {
        strides[i] = stride;
        // A zero dimension counts as 1 here, so the outer strides do not collapse to 0. A negative
        // one is raised to 1 as well, which is why the next line tests the dimension itself.
        stride = speakerArrayCheckedProduct(stride, std::max<qint64>(shape[i], 1));
        if (stride < 0 || shape[i] < 0)
            throw SpeakerModelRuntimeError::arrayCreationFailed(u"cannot make an array of shape "_s
                                                                + speakerArrayShapeText(shape));
    }
    return withLayout(std::move(shape), std::move(strides), type);
}

SpeakerMultiArray SpeakerMultiArray::withLayout(std::vector<qint64> shape, std::vector<qint64> strides,
                                                SpeakerArrayElementType type, std::size_t alignment,
                                                qint64 minimumBytes, qint64 byteMultiple) {
    const QString shapeText = speakerArrayShapeText(shape);
    if (strides.size() != shape.size())
        throw SpeakerModelRuntimeError::arrayCreationFailed(u"the strides do not match the shape "_s + shapeText);
    // The furthest element decides the storage; an empty shape needs none
    // but still gets its minimum.
    qint64 lastOffset = 0;
    bool empty = false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] < 0 || strides[i] < 0)
            throw SpeakerModelRuntimeError::arrayCreationFailed(u"cannot make an array of shape "_s + shapeText);
        if (shape[i] == 0)
            empty = true;
        // The distance from the first to the last index of this dimension. With shape [2, 3] and
        // strides 16 and 1 the reaches are 16 and 2, so the last element is at offset 18 and 19
        // elements are needed.
        const qint64 reach = speakerArrayCheckedProduct(std::max<qint64>(shape[i] - 1, 0), strides[i]);
        // The limit is compared by subtraction, so the running sum stays within it before reach is
        // added.
        if (reach < 0 || lastOffset > kSpeakerArrayMaxBytes - reach)
            throw SpeakerModelRuntimeError::arrayCreationFailed(u"array of shape "_s + shapeText + u" is too large"_s);
        lastOffset += reach;
    }
    // Rank 0 is not empty: its offset stays 0 and it needs one element.
    qint64 bytes = empty ? 0 : speakerArrayCheckedProduct(lastOffset + 1, speakerArrayElementBytes(type));
    if (bytes < 0)
        throw SpeakerModelRuntimeError::arrayCreationFailed(u"array of shape "_s + shapeText + u" is too large"_s);
    bytes = std::max(bytes, minimumBytes);
    // aligned_alloc expects a size that is a multiple of the alignment, so the rounding is never
    // finer than that, even with the default byteMultiple of 1.
    const qint64 multiple = std::max<qint64>(byteMultiple, qint64(alignment));
    // Keeps an empty shape from asking for zero bytes: the 1 is rounded up to a whole multiple, 16
    // with the default alignment, so the array still has storage and is not null.
    bytes = std::max<qint64>(bytes, 1);
    bytes = (bytes + multiple - 1) / multiple * multiple;

    auto storage = std::make_shared<Storage>(std::size_t(bytes), alignment);
    if (!storage->bytesPointer)
        throw SpeakerModelRuntimeError::arrayCreationFailed(u"cannot allocate "_s + QString::number(bytes)
                                                            + u" bytes for an array of shape "_s + shapeText);
    SpeakerMultiArray array;
    array.m_shape = std::move(shape);
    array.m_strides = std::move(strides);
    array.m_type = type;
    array.m_storage = std::move(storage);
    return array;
}

// Counts the shape's elements without row padding, so a padded array's storage can hold more than
// this number suggests.
qint64 SpeakerMultiArray::count() const noexcept {
    qint64 n = 1;
    for (qint64 dimension : m_shape)
        n *= dimension;
    return n;
}

qint64 SpeakerMultiArray::storageBytes() const noexcept {
    return m_storage ? qint64(m_storage->size) : 0;
}

// Null only for a handle without storage. Writes through the pointer are seen by every handle
// sharing the storage, and must follow the strides.
void* SpeakerMultiArray::data() noexcept {
    return m_storage ? m_storage->bytesPointer : nullptr;
}

const void* SpeakerMultiArray::data() const noexcept {
    return m_storage ? m_storage->bytesPointer : nullptr;
}

namespace {

// The element offset of row-major index `linearIndex`, or -1 outside.
qint64 speakerArrayOffset(const std::vector<qint64>& shape, const std::vector<qint64>& strides, qint64 linearIndex) {
    if (linearIndex < 0)
        return -1;
    qint64 offset = 0;
    qint64 rest = linearIndex;
    // Peels the index apart from the innermost dimension. For shape [2, 3] with strides 16 and 1,
    // index 4 leaves 1 in the last dimension and 1 in the first, so the offset is 1 + 16 = 17.
    for (std::size_t i = shape.size(); i-- > 0;) {
        if (shape[i] <= 0)
            return -1;
        offset += (rest % shape[i]) * strides[i];
        rest /= shape[i];
    }
    // A remainder means the index lies past the end: index 6 of shape [2, 3] ends with 1 left
    // over. Rank 0 accepts index 0 alone.
    return rest == 0 ? offset : -1;
}

} // namespace

double SpeakerMultiArray::value(qint64 linearIndex) const noexcept {
    const qint64 offset = speakerArrayOffset(m_shape, m_strides, linearIndex);
    // The storage test matters for the placeholder array: its rank 0 makes index 0 valid although
    // there is nothing to read. The whole element has to fit, hence offset + 1.
    if (offset < 0 || !m_storage || (offset + 1) * speakerArrayElementBytes(m_type) > qint64(m_storage->size))
        return 0;
    const void* at = static_cast<const char*>(m_storage->bytesPointer) + offset * speakerArrayElementBytes(m_type);
    switch (m_type) {
    case SpeakerArrayElementType::float16:
        return double(*static_cast<const _Float16*>(at));
    case SpeakerArrayElementType::float32:
        return double(*static_cast<const float*>(at));
    case SpeakerArrayElementType::int32:
        return double(*static_cast<const qint32*>(at));
    }
    return 0;
}

// Finds the element just as value does, then converts to the stored type, so reading back may give
// a different number: float16 rounds, and int32 drops the fraction, 2.9 becoming 2.
void SpeakerMultiArray::setValue(qint64 linearIndex, double value) noexcept {
    const qint64 offset = speakerArrayOffset(m_shape, m_strides, linearIndex);
    if (offset < 0 || !m_storage || (offset + 1) * speakerArrayElementBytes(m_type) > qint64(m_storage->size))
        return;
    void* at = static_cast<char*>(m_storage->bytesPointer) + offset * speakerArrayElementBytes(m_type);
    switch (m_type) {
    case SpeakerArrayElementType::float16:
        *static_cast<_Float16*>(at) = _Float16(value);
        break;
    case SpeakerArrayElementType::float32:
        *static_cast<float*>(at) = float(value);
        break;
    case SpeakerArrayElementType::int32:
        *static_cast<qint32*>(at) = qint32(value);
        break;
    }
}

SpeakerMultiArray SpeakerAlignedArrayAllocator::makeArray(const std::vector<qint64>& shape,
                                                          SpeakerArrayElementType type) const {
    std::vector<qint64> strides(shape.size(), 1);
    if (!shape.empty()) {
        const qint64 last = shape.back();
        if (last < 0)
            throw SpeakerModelRuntimeError::arrayCreationFailed(u"cannot make an array of shape "_s
                                                                + speakerArrayShapeText(shape));
        // Rounds the row up to whole multiples: 3 elements take 16, 20 take 32, and 0 stays 0.
        qint64 stride = (last + rowMultiple - 1) / rowMultiple * rowMultiple;
        // Starts at the second-last dimension, so the last keeps its stride of 1. Afterwards
        // stride holds the element count of the whole padded array: shape [2, 3] gives strides 16
        // and 1, and a count of 32.
        for (std::size_t i = shape.size() - 1; i-- > 0;) {
            strides[i] = stride;
            stride = speakerArrayCheckedProduct(stride, shape[i]);
            if (stride < 0)
                throw SpeakerModelRuntimeError::arrayCreationFailed(u"array of shape "_s + speakerArrayShapeText(shape)
                                                                    + u" is too large"_s);
        }
        // The storage covers every padded row, not only up to the last
        // element, so the padding of the last row is in bounds too.
        const qint64 total = speakerArrayCheckedProduct(stride, speakerArrayElementBytes(type));
        if (total < 0)
            throw SpeakerModelRuntimeError::arrayCreationFailed(u"array of shape "_s + speakerArrayShapeText(shape)
                                                                + u" is too large"_s);
        // The padded total goes in as the minimum, because withLayout alone would size only up to
        // the last element: for float32 [2, 3] that is 76 bytes against the 128 of two padded
        // rows.
        return SpeakerMultiArray::withLayout(shape, std::move(strides), type, alignmentBytes, total,
                                             qint64(alignmentBytes));
    }
    // Rank 0 has no row to pad; its single element gets one block of 64 bytes.
    return SpeakerMultiArray::withLayout(shape, std::move(strides), type, alignmentBytes, qint64(alignmentBytes),
                                         qint64(alignmentBytes));
}

// Fails before looking at the path or the units, so a valid model folder gets the same persistent
// error as a missing one.
std::shared_ptr<SpeakerModel> UnavailableSpeakerModelRuntime::loadModel(const QString&, SpeakerComputeUnits) {
    throw SpeakerModelRuntimeError::runtimeUnavailable(u"loading the speaker model");
}

std::unique_ptr<SpeakerCompiledModel> UnavailableSpeakerModelRuntime::compileModel(const QString&) {
    throw SpeakerModelRuntimeError::runtimeUnavailable(u"compiling the speaker model");
}
