#include "platform/media/FfmpegContentProbe.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace {

// What FFmpeg looks at to guess a format, plus its zeroed padding.
constexpr int kProbeBytes = 4096;

} // namespace

bool ffmpegRecognisesContainer(const QByteArray& path) {
    // Non-blocking, so a FIFO put in the file's place cannot hang the check.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    std::vector<unsigned char> buffer(kProbeBytes + AVPROBE_PADDING_SIZE, 0);
    ssize_t got = 0;
    while (got < kProbeBytes) {
        const ssize_t piece = ::read(fd, buffer.data() + got, static_cast<size_t>(kProbeBytes - got));
        if (piece < 0 && errno == EINTR)
            continue;
        if (piece <= 0)
            break;
        got += piece;
    }
    ::close(fd);
    if (got <= 0)
        return false;
    AVProbeData probe{};
    probe.filename = "";
    probe.buf = buffer.data();
    probe.buf_size = static_cast<int>(got);
    int score = 0;
    const AVInputFormat* format = av_probe_input_format2(&probe, 1, &score);
    // Above what a name's extension alone earns: the bytes themselves match.
    return format && score > AVPROBE_SCORE_EXTENSION;
}
