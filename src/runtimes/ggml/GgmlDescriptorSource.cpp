/*
 * Serves sequential reads from a descriptor, copying small ones out of a block buffer and reading
 * large ones straight into the caller's memory. The position is kept here and passed to pread, so
 * the descriptor's own file position is neither used nor moved.
 */
#include "runtimes/ggml/GgmlDescriptorSource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

std::size_t GgmlDescriptorSource::read(char* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        if (m_bufferAt < m_buffer.size()) {
            const std::size_t n = std::min(size - done, m_buffer.size() - m_bufferAt);
            std::memcpy(out + done, m_buffer.data() + m_bufferAt, n);
            m_bufferAt += n;
            done += n;
        } else if (size - done >= kBlock) {
            // Reached only once the buffer is used up, which keeps the bytes in file order.
            const std::size_t n = readAt(out + done, size - done);
            if (n == 0)
                break;
            done += n;
        } else {
            m_buffer.resize(kBlock);
            m_buffer.resize(readAt(m_buffer.data(), kBlock));
            m_bufferAt = 0;
            if (m_buffer.empty())
                break;
        }
    }
    // The returned count leaves out the zero padding. A read that ends exactly at the last byte
    // does not mark the end.
    if (done < size) {
        std::memset(out + done, 0, size - done);
        m_atEnd = true;
    }
    return done;
}

std::size_t GgmlDescriptorSource::readAt(char* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(m_fd, out + done, size - done, static_cast<off_t>(m_offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
        m_offset += static_cast<std::uint64_t>(n);
    }
    return done;
}
