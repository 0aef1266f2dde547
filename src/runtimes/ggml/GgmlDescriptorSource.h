#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// What the loaders of the whisper.cpp tree's libraries read a model from: the
// checked file's descriptor. The loaders ask for a few bytes at a time
// through the vocabulary, so small reads come from a buffer. A read past the
// end fills with zeros and marks the end, as the loaders expect of a stream.
class GgmlDescriptorSource {
public:
    explicit GgmlDescriptorSource(int fd) : m_fd(fd) {}

    std::size_t read(char* out, std::size_t size);
    bool atEnd() const { return m_atEnd; }

private:
    static constexpr std::size_t kBlock = 256 * 1024;

    // Up to `size` bytes from the file's next unread offset; 0 at its end or
    // on a read error, which the check of the same file did not meet.
    std::size_t readAt(char* out, std::size_t size);

    int m_fd;
    std::uint64_t m_offset = 0;
    std::vector<char> m_buffer;
    std::size_t m_bufferAt = 0;
    bool m_atEnd = false;
};

// A library's model loader (whisper_model_loader, parakeet_model_loader: the
// same four members) reading `source`.
template <typename Loader>
Loader ggmlLoaderFor(GgmlDescriptorSource& source) {
    Loader loader{};
    loader.context = &source;
    loader.read = [](void* context, void* output, std::size_t size) {
        return static_cast<GgmlDescriptorSource*>(context)->read(static_cast<char*>(output), size);
    };
    loader.eof = [](void* context) { return static_cast<GgmlDescriptorSource*>(context)->atEnd(); };
    loader.close = [](void*) {};
    return loader;
}
