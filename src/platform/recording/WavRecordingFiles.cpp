/*
 * Writes recordings as 16 kHz mono WAV. create() builds the converter, opens the file and writes a
 * provisional header; from then on samples pass through the converter into append(), the one place
 * that adds audio and counts its bytes. m_dataBytes counts whole blocks only, and both the
 * rollback after a failed write and the final header rely on it. close() drains the converter
 * before it patches the header, and a descriptor of -1 marks the file as closed.
 */
#include "platform/recording/WavRecordingFiles.h"

#include "platform/recording/MonoResampler.h"

#include <QFile>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr std::size_t kHeaderBytes = 44;

// Lowest byte first: 16000 (0x3E80) in 4 bytes is 80 3E 00 00.
void putLittle(unsigned char* at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        at[i] = static_cast<unsigned char>((value >> (8 * i)) & 0xFF);
}

// While the file is written its lengths are 0, which readers take as "to the
// end of the file"; close writes the real ones.
std::array<unsigned char, kHeaderBytes> header(std::uint32_t dataBytes, bool final) {
    std::array<unsigned char, kHeaderBytes> h {};
    std::memcpy(h.data(), "RIFF", 4);
    // The RIFF length leaves out the file's first 8 bytes: 44 + data − 8 = data + 36, so 32000
    // bytes of audio give 32036.
    putLittle(h.data() + 4, final ? dataBytes + 36 : 0, 4);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    putLittle(h.data() + 16, 16, 4);
    putLittle(h.data() + 20, 1, 2);
    putLittle(h.data() + 22, 1, 2);
    putLittle(h.data() + 24, RecordingFiles::kFileSampleRate, 4);
    putLittle(h.data() + 28, RecordingFiles::kFileSampleRate * 2, 4);
    putLittle(h.data() + 32, 2, 2);
    putLittle(h.data() + 34, 16, 2);
    std::memcpy(h.data() + 36, "data", 4);
    putLittle(h.data() + 40, dataBytes, 4);
    return h;
}

// 0 or errno.
int writeAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        // A write may take only part of the data; the loop goes on from there, and one interrupted
        // by a signal is repeated.
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        bytes += written;
        size -= std::size_t(written);
    }
    return 0;
}

std::unique_ptr<MonoResampler> resamplerFor(double rate) {
    return std::make_unique<MonoResampler>(rate, RecordingFiles::kFileSampleRate, MonoResampler::Format::int16);
}

class WavRecordingFile final : public RecordingFile {
public:
    WavRecordingFile(int fd, std::unique_ptr<MonoResampler> resampler)
        : m_fd(fd), m_resampler(std::move(resampler)) {}
    ~WavRecordingFile() override { close(); }

    int setClientSampleRate(double sampleRate) override {
        if (m_fd < 0)
            return EBADF;
        // Rates less than half a hertz apart count as the same and keep the converter with its
        // state: 44100.3 after 44100 changes nothing.
        if (std::abs(sampleRate - m_resampler->inputRate()) < 0.5)
            return 0;
        try {
            // What the old converter holds belongs before the first block at the new rate.
            if (const int status = append(m_resampler->flush()))
                return status;
            // Assigned only once the new converter exists: when making it throws, the old one
            // stays in place.
            m_resampler = resamplerFor(sampleRate);
        } catch (const MonoResamplerError&) {
            return EINVAL;
        }
        return 0;
    }

    int write(const qint16* samples, std::size_t count) override {
        if (m_fd < 0)
            return EBADF;
        if (count == 0)
            return 0;
        try {
            return append(m_resampler->convert(samples, int(count)));
        } catch (const MonoResamplerError&) {
            return EIO;
        }
    }

    void close() override {
        if (m_fd < 0)
            return;
        try {
            // Must come before the header is built, since the tail adds to m_dataBytes.
            append(m_resampler->flush());
        } catch (const MonoResamplerError&) {
        }
        // Keeps the length plus 36 within 32 bits: the declared data length is capped at
        // 4294967259.
        const std::uint64_t limit = std::numeric_limits<std::uint32_t>::max() - 36;
        const auto h = header(std::uint32_t(std::min<std::uint64_t>(m_dataBytes, limit)), true);
        [[maybe_unused]] const ssize_t patched = ::pwrite(m_fd, h.data(), h.size(), 0);
        ::fsync(m_fd);
        ::close(m_fd);
        // Makes a second close(), such as the destructor's, do nothing, and later writes return
        // EBADF.
        m_fd = -1;
    }

private:
    int append(std::span<const std::byte> bytes) {
        if (bytes.empty())
            return 0;
        if (m_unaligned)
            return EIO;
        const int status = writeAll(m_fd, bytes.data(), bytes.size());
        if (status == 0) {
            m_dataBytes += bytes.size();
            return 0;
        }
        // Part of the block may be on disk: cut it off, so the next block
        // follows the last whole one and every sample stays aligned.
        // When that fails, nothing more is written; the header written at
        // close still declares only the whole blocks.
        const off_t end = off_t(kHeaderBytes + m_dataBytes);
        // Truncating leaves the file offset where it was, so without the seek the next block would
        // land past the end and leave a gap. With 3200 bytes of whole blocks, both go to 3244.
        if (::ftruncate(m_fd, end) != 0 || ::lseek(m_fd, end, SEEK_SET) != end)
            m_unaligned = true;
        return status;
    }

    int m_fd;
    std::unique_ptr<MonoResampler> m_resampler;
    std::uint64_t m_dataBytes = 0;
    bool m_unaligned = false;
};

} // namespace

RecordingFileError::RecordingFileError(Kind kind, int status, const QString& detail)
    : Error(kind == Kind::create ? u"recording_file_create_failed"_s : u"recording_file_client_format_failed"_s,
            QString(), detail),
      m_kind(kind), m_status(status) {}

std::unique_ptr<RecordingFile> WavRecordingFiles::create(const QString& path, double clientSampleRate) {
    std::unique_ptr<MonoResampler> resampler;
    try {
        // Comes before the open, which empties an existing file: a rate that cannot be converted
        // leaves that file untouched.
        resampler = resamplerFor(clientSampleRate);
    } catch (const MonoResamplerError& error) {
        throw RecordingFileError(RecordingFileError::Kind::clientFormat, error.status(), error.logDetail());
    }
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        throw RecordingFileError(RecordingFileError::Kind::create, errno, u"open errno=%1"_s.arg(errno));
    const auto h = header(0, false);
    if (const int status = writeAll(fd, h.data(), h.size())) {
        ::close(fd);
        throw RecordingFileError(RecordingFileError::Kind::create, status, u"header errno=%1"_s.arg(status));
    }
    return std::make_unique<WavRecordingFile>(fd, std::move(resampler));
}
