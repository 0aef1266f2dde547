#pragma once

#include <QString>

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

// What a model file check of the whisper.cpp tree's libraries ends with when
// the file cannot be loaded: a text free of user content, and whether the
// file ends before what it declares.
struct GgmlModelFileRejected {
    QString why;
    bool truncated = false;
};

[[noreturn]] void rejectGgmlModelFile(QString why, bool truncated = false);

// Opens a model file for its check and the load after it: follows links,
// never blocks on a FIFO, closed on exec, a regular file only. `fd` is set as
// soon as the file is open (the caller closes it), `size` once it is known;
// a failure rejects the file.
void openGgmlModelFile(const char* path, int& fd, std::uint64_t& size);

// Reads a model file front to back through a buffer, with skips over tensor
// data; every read or skip past the end rejects the file as truncated, and
// a skip of a header part longer than the whole file as claiming more than
// the file holds.
class GgmlModelFileReader {
public:
    GgmlModelFileReader(int fd, std::uint64_t size) : m_fd(fd), m_size(size) {}

    std::uint64_t size() const { return m_size; }
    std::uint64_t remaining() const { return m_size - m_offset; }

    template <typename T>
    T value(const char* part) {
        T result;
        read(&result, sizeof result, QLatin1StringView(part));
        return result;
    }

    void read(void* out, std::size_t n, QLatin1StringView part);
    // Over a part of the header (filters, vocabulary).
    void skip(std::uint64_t n, const QString& part);
    // Over tensor data, which a cut file may well be shorter than.
    void skipData(std::uint64_t n, const QString& part);

private:
    void requireRoom(std::uint64_t n, const QString& part) const;
    void fill(std::size_t atLeast);

    int m_fd;
    std::uint64_t m_size;
    std::uint64_t m_offset = 0;
    std::vector<char> m_buffer;
    std::uint64_t m_bufferStart = 0;
};

// The tensors a loader will create for a header, checked record by record
// against a file as the library's loader reads them. Types are ggml's type
// numbers.
class GgmlExpectedTensors {
public:
    // How a record's stored type is held against the expected one: the
    // loaders compare only the byte sizes they imply; `exact` also asks for
    // the expected type itself (an i32 tensor may be stored as f32, as the
    // converters write it).
    enum class StoredType { sameSize, exact };

    explicit GgmlExpectedTensors(StoredType storedType = StoredType::sameSize) : m_storedType(storedType) {}

    void add(const std::string& name, std::int32_t type, std::int64_t ne0, std::int64_t ne1 = 1, std::int64_t ne2 = 1,
             std::int64_t ne3 = 1);
    // The bytes all expected tensors' data takes.
    std::uint64_t dataBytes() const;
    // The records from the reader's position to the end of the file.
    void readRecords(GgmlModelFileReader& reader);

private:
    struct Expected {
        std::int32_t type;
        std::int64_t ne[4];
        std::uint64_t bytes;
        bool seen = false;
    };
    StoredType m_storedType;
    std::map<std::string, Expected> m_tensors;
};

// The weight type of a file's ftype (a quantiser's version factor removed),
// for the values ggml maps to one; any other value makes the libraries abort.
std::int32_t ggmlWeightTypeOf(std::int32_t storedFtype);
