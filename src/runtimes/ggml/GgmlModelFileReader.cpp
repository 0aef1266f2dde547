/*
 * Checks a ggml model file before a library loads it, so that damage ends in an exception and not
 * inside a loader. The caller opens the file, reads the header through the bounded reader, adds
 * the tensors that header implies, and then has the records compared with them up to the end of
 * the file. Failed checks leave as GgmlModelFileRejected, whose flag marks those that an
 * incomplete file can explain.
 */
#include "runtimes/ggml/GgmlModelFileReader.h"

#include "core/ErrnoName.h"

#include "ggml.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

// Always throws, so the checks below need no return after calling it.
void rejectGgmlModelFile(QString why, bool truncated) {
    throw GgmlModelFileRejected{std::move(why), truncated};
}

// `fd` is written before the later checks run. If one of them throws, the descriptor is still open
// and the caller has to close it.
void openGgmlModelFile(const char* path, int& fd, std::uint64_t& size) {
    if (path == nullptr || *path == '\0')
        rejectGgmlModelFile(u"no path"_s);
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the regular-file test
    // below then rejects it.
    fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        rejectGgmlModelFile(u"cannot open (%1)"_s.arg(errnoName(errno)));
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        rejectGgmlModelFile(u"cannot stat (%1)"_s.arg(errnoName(errno)));
    if (!S_ISREG(status.st_mode))
        rejectGgmlModelFile(u"not a regular file"_s);
    size = static_cast<std::uint64_t>(status.st_size);
}

// Compares the count with what is left and does not add it to the offset, so a huge count cannot
// wrap around the test. Asking for exactly the remaining bytes passes.
void GgmlModelFileReader::requireRoom(std::uint64_t n, const QString& part) const {
    if (n > remaining())
        rejectGgmlModelFile(u"truncated %1"_s.arg(part), true);
}

void GgmlModelFileReader::read(void* out, std::size_t n, QLatin1StringView part) {
    requireRoom(n, part);
    // The buffer serves a request only if it holds all of it. With 10 buffered bytes left and 16
    // wanted, the refill starts at the current offset and reads those 10 again. The room check
    // above keeps the sum from overflowing.
    if (m_offset < m_bufferStart || m_offset + n > m_bufferStart + m_buffer.size())
        fill(n);
    std::memcpy(out, m_buffer.data() + (m_offset - m_bufferStart), n);
    m_offset += n;
}

void GgmlModelFileReader::skip(std::uint64_t n, const QString& part) {
    // The header's own parts are small beside a whole file: one longer than
    // the whole file is a damaged header, not a short download.
    if (n > m_size)
        rejectGgmlModelFile(u"the header claims more than the file holds: %1"_s.arg(part), true);
    skipData(n, part);
}

// Moves only the offset and reads nothing, so large tensor data costs no I/O here. The buffer may
// now lie behind the offset, which the range test in read() notices.
void GgmlModelFileReader::skipData(std::uint64_t n, const QString& part) {
    requireRoom(n, part);
    m_offset += n;
}

void GgmlModelFileReader::fill(std::size_t atLeast) {
    constexpr std::size_t kBlock = 256 * 1024;
    // At least one block and at least the request, but no more than the file has left: 1000 bytes
    // before the end the buffer is 1000 bytes long. read() has already made sure that the request
    // itself fits.
    m_buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(std::max(atLeast, kBlock), remaining())));
    m_bufferStart = m_offset;
    std::size_t done = 0;
    while (done < m_buffer.size()) {
        const ssize_t n =
            ::pread(m_fd, m_buffer.data() + done, m_buffer.size() - done, static_cast<off_t>(m_offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            rejectGgmlModelFile(u"cannot read (%1)"_s.arg(errnoName(errno)));
        if (n == 0)
            rejectGgmlModelFile(u"file shrank while read"_s, true);
        done += static_cast<std::size_t>(n);
    }
}

void GgmlExpectedTensors::add(const std::string& name, std::int32_t type, std::int64_t ne0, std::int64_t ne1,
                              std::int64_t ne2, std::int64_t ne3) {
    const auto ggmlType = static_cast<ggml_type>(type);
    // ggml asserts that a row is made of whole blocks of its type.
    if (ne0 % ggml_blck_size(ggmlType) != 0)
        rejectGgmlModelFile(u"rows do not fit the weight type"_s);
    // Row bytes times the number of rows: 80 by 3 in F16 gives 160 * 3 = 480. Adding a name again
    // replaces the earlier entry.
    const std::uint64_t bytes = ggml_row_size(ggmlType, ne0) * static_cast<std::uint64_t>(ne1 * ne2 * ne3);
    m_tensors.insert_or_assign(name, Expected{type, {ne0, ne1, ne2, ne3}, bytes});
}

// Counts tensor data only, without the record headers between the tensors.
std::uint64_t GgmlExpectedTensors::dataBytes() const {
    std::uint64_t total = 0;
    for (const auto& [name, tensor] : m_tensors)
        total += tensor.bytes;
    return total;
}

// A record is three int32 values, the dimensions, the name and the data. The loop runs until no
// byte is left, so stray bytes after the last tensor are read as another record and rejected.
void GgmlExpectedTensors::readRecords(GgmlModelFileReader& reader) {
    while (reader.remaining() > 0) {
        const auto nDims = reader.value<std::int32_t>("tensor record");
        const auto nameLength = reader.value<std::int32_t>("tensor record");
        const auto storedType = reader.value<std::int32_t>("tensor record");
        // The loaders read the dimensions into an array of four.
        if (nDims < 1 || nDims > 4)
            rejectGgmlModelFile(u"bad tensor dimension count"_s);
        if (nameLength < 1 || nameLength > 256)
            rejectGgmlModelFile(u"bad tensor name length"_s);
        // The loaders look the size of the stored type up in a table that
        // ends at GGML_TYPE_COUNT.
        if (storedType < 0 || storedType >= GGML_TYPE_COUNT)
            rejectGgmlModelFile(u"unknown weight type"_s);

        // Dimensions the record leaves out count as 1, so a stored 80 by 3 compares as 80, 3, 1,
        // 1.
        std::int64_t ne[4] = {1, 1, 1, 1};
        std::int64_t elements = 1;
        for (int i = 0; i < nDims; ++i) {
            ne[i] = reader.value<std::int32_t>("tensor record");
            if (ne[i] < 1)
                rejectGgmlModelFile(u"bad tensor dimension"_s);
            // The limit is tested after each factor, so two values below 2^31 are multiplied at a
            // time and the int64 cannot overflow.
            elements *= ne[i];
            // The loaders count elements in an int32.
            if (elements > INT32_MAX)
                rejectGgmlModelFile(u"tensor too large"_s);
        }
        std::string name(static_cast<std::size_t>(nameLength), '\0');
        reader.read(name.data(), name.size(), "tensor record"_L1);

        const auto found = m_tensors.find(name);
        // The file's own name is not repeated: it is the file's content.
        if (found == m_tensors.end())
            rejectGgmlModelFile(u"unknown tensor"_s);
        Expected& tensor = found->second;
        // The name matched an expected one, so it may appear in messages from here on.
        const QString shown = QString::fromStdString(name);
        if (tensor.seen)
            rejectGgmlModelFile(u"tensor %1 stored twice"_s.arg(shown));
        if (ne[0] != tensor.ne[0] || ne[1] != tensor.ne[1] || ne[2] != tensor.ne[2] || ne[3] != tensor.ne[3])
            rejectGgmlModelFile(u"tensor %1 has other dimensions than the header declares"_s.arg(shown));
        // In sameSize mode the type is left to the size comparison below. Otherwise it has to
        // match, except that a tensor expected as I32 may be stored as F32; both take 4 bytes per
        // element.
        const bool typeAccepted =
            m_storedType == StoredType::sameSize || storedType == tensor.type ||
            (tensor.type == GGML_TYPE_I32 && storedType == GGML_TYPE_F32);
        // Stored element size over expected block length. 64 elements of Q4_0 in both places give
        // 64 * 18 / 32 = 36 bytes, which matches; 64 stored as F32 where F16 is expected give 256
        // against 128 and are rejected.
        const std::uint64_t storedBytes = static_cast<std::uint64_t>(elements) *
                                          ggml_type_size(static_cast<ggml_type>(storedType)) /
                                          static_cast<std::uint64_t>(ggml_blck_size(static_cast<ggml_type>(tensor.type)));
        if (!typeAccepted || storedBytes != tensor.bytes)
            rejectGgmlModelFile(u"tensor %1 has another type than the header declares"_s.arg(shown));
        // The loaders read the expected size and take a short last tensor as
        // loaded.
        reader.skipData(tensor.bytes, u"tensor data of %1"_s.arg(shown));
        // Set only after the data was found to lie within the file.
        tensor.seen = true;
    }
    // With no tensor at all the loaders assume an empty model for testing.
    for (const auto& [name, tensor] : m_tensors) {
        // A file cut exactly between two records has no broken record, only absent tensors, so
        // this is reported as truncated.
        if (!tensor.seen)
            rejectGgmlModelFile(u"missing tensor %1"_s.arg(QString::fromStdString(name)), true);
    }
}

// The stored number can carry a quantization version above the factor of 1000: 2007 leaves 7,
// which is Q8_0.
std::int32_t ggmlWeightTypeOf(std::int32_t storedFtype) {
    const std::int32_t ftype = storedFtype % GGML_QNT_VERSION_FACTOR;
    // There is no default label: a number that matches no case drops out of the switch and is
    // rejected below, before ggml's conversion, which asserts on types it cannot map, gets to see
    // it.
    switch (static_cast<ggml_ftype>(ftype)) {
    case GGML_FTYPE_UNKNOWN:
    case GGML_FTYPE_MOSTLY_Q4_1_SOME_F16:
        break;
    case GGML_FTYPE_ALL_F32:
    case GGML_FTYPE_MOSTLY_F16:
    case GGML_FTYPE_MOSTLY_Q4_0:
    case GGML_FTYPE_MOSTLY_Q4_1:
    case GGML_FTYPE_MOSTLY_Q8_0:
    case GGML_FTYPE_MOSTLY_Q5_0:
    case GGML_FTYPE_MOSTLY_Q5_1:
    case GGML_FTYPE_MOSTLY_Q2_K:
    case GGML_FTYPE_MOSTLY_Q3_K:
    case GGML_FTYPE_MOSTLY_Q4_K:
    case GGML_FTYPE_MOSTLY_Q5_K:
    case GGML_FTYPE_MOSTLY_Q6_K:
    case GGML_FTYPE_MOSTLY_IQ2_XXS:
    case GGML_FTYPE_MOSTLY_IQ2_XS:
    case GGML_FTYPE_MOSTLY_IQ3_XXS:
    case GGML_FTYPE_MOSTLY_IQ1_S:
    case GGML_FTYPE_MOSTLY_IQ4_NL:
    case GGML_FTYPE_MOSTLY_IQ3_S:
    case GGML_FTYPE_MOSTLY_IQ2_S:
    case GGML_FTYPE_MOSTLY_IQ4_XS:
    case GGML_FTYPE_MOSTLY_IQ1_M:
    case GGML_FTYPE_MOSTLY_BF16:
    case GGML_FTYPE_MOSTLY_MXFP4:
    case GGML_FTYPE_MOSTLY_NVFP4:
    case GGML_FTYPE_MOSTLY_Q1_0:
        return ggml_ftype_to_ggml_type(static_cast<ggml_ftype>(ftype));
    }
    rejectGgmlModelFile(u"unknown weight type"_s);
}
