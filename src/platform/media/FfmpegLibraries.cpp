#include "platform/media/FfmpegLibraries.h"

#if !MURMUR_FFMPEG_AT_FIRST_USE

// Linked with the program: loaded at exec time, nothing to do.
void FfmpegLibraries::load() {}

#else

#include "core/LazyLibraryCalls.h"
#include "platform/media/FfmpegLog.h"

extern "C" {
#include <libavcodec/version_major.h>
#include <libavformat/version_major.h>
#include <libavutil/version.h>
#include <libswresample/version_major.h>
#include <libswscale/version_major.h>
}

#include <array>
#include <mutex>

// Every FFmpeg function the program calls. One missing here fails the link
// with an undefined reference: add it to the list.
#define MURMUR_FFMPEG_FUNCTIONS(X) \
    X(av_audio_fifo_alloc) \
    X(av_audio_fifo_free) \
    X(av_audio_fifo_read) \
    X(av_audio_fifo_size) \
    X(av_audio_fifo_write) \
    X(av_channel_layout_copy) \
    X(av_channel_layout_default) \
    X(av_channel_layout_uninit) \
    X(av_frame_alloc) \
    X(av_frame_free) \
    X(av_frame_get_buffer) \
    X(av_frame_move_ref) \
    X(av_frame_unref) \
    X(av_free) \
    X(av_freep) \
    X(av_get_bytes_per_sample) \
    X(av_guess_format) \
    X(av_interleaved_write_frame) \
    X(av_log_get_level) \
    X(av_log_set_callback) \
    X(av_log_set_level) \
    X(av_malloc) \
    X(av_packet_alloc) \
    X(av_packet_free) \
    X(av_packet_rescale_ts) \
    X(av_packet_unref) \
    X(av_probe_input_format2) \
    X(av_read_frame) \
    X(av_rescale) \
    X(av_rescale_q) \
    X(av_samples_alloc_array_and_samples) \
    X(av_samples_set_silence) \
    X(av_sample_fmt_is_planar) \
    X(av_seek_frame) \
    X(av_strdup) \
    X(av_stream_get_side_data) \
    X(av_strerror) \
    X(av_write_trailer) \
    X(avcodec_alloc_context3) \
    X(avcodec_find_decoder) \
    X(avcodec_find_encoder) \
    X(avcodec_flush_buffers) \
    X(avcodec_free_context) \
    X(avcodec_get_name) \
    X(avcodec_open2) \
    X(avcodec_parameters_from_context) \
    X(avcodec_parameters_to_context) \
    X(avcodec_receive_frame) \
    X(avcodec_receive_packet) \
    X(avcodec_send_frame) \
    X(avcodec_send_packet) \
    X(avformat_alloc_context) \
    X(avformat_alloc_output_context2) \
    X(avformat_close_input) \
    X(avformat_find_stream_info) \
    X(avformat_index_get_entries_count) \
    X(avformat_index_get_entry) \
    X(avformat_free_context) \
    X(avformat_new_stream) \
    X(avformat_open_input) \
    X(avformat_write_header) \
    X(avio_alloc_context) \
    X(avio_context_free) \
    X(avio_feof) \
    X(avio_flush) \
    X(avio_size) \
    X(swr_alloc_set_opts2) \
    X(swr_convert) \
    X(swr_free) \
    X(swr_get_out_samples) \
    X(swr_init) \
    X(swr_set_compensation) \
    X(swr_set_matrix) \
    X(sws_freeContext) \
    X(sws_getContext) \
    X(sws_scale)

#define MURMUR_FFMPEG_TRAMPOLINE(name) MURMUR_LAZY_TRAMPOLINE(ffmpeg, name)
MURMUR_FFMPEG_FUNCTIONS(MURMUR_FFMPEG_TRAMPOLINE)

#define MURMUR_FFMPEG_SLOT_DECLARATION(name) MURMUR_LAZY_SLOT_DECLARATION(ffmpeg, name)
MURMUR_FFMPEG_FUNCTIONS(MURMUR_FFMPEG_SLOT_DECLARATION)

extern "C" __attribute__((visibility("hidden"))) void murmur_ffmpeg_load_libraries();

namespace {

#define MURMUR_STRINGIFY_VALUE(value) #value
#define MURMUR_SONAME(library, major) "lib" library ".so." MURMUR_STRINGIFY_VALUE(major)

// In dependency order; every function is looked up in each until found.
constexpr std::array<const char*, 5> kLibraries{
    MURMUR_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR),
    MURMUR_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR),
    MURMUR_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR),
    MURMUR_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR),
    MURMUR_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR),
};

#define MURMUR_FFMPEG_SLOT_ENTRY(name) MURMUR_LAZY_SLOT_ENTRY(ffmpeg, name)
constexpr LazyLibrarySlot kSlots[] = {MURMUR_FFMPEG_FUNCTIONS(MURMUR_FFMPEG_SLOT_ENTRY)};

} // namespace

extern "C" void murmur_ffmpeg_load_libraries() {
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        loadLazyLibraries("FFmpeg", kLibraries, kSlots);
        routeFfmpegLog();
    });
}

void FfmpegLibraries::load() {
    murmur_ffmpeg_load_libraries();
}

#endif
