#include "platform/media/FfmpegLibraries.h"

#if !MURMUR_FFMPEG_AT_FIRST_USE

// Linked with the program: loaded at exec time, nothing to do.
void FfmpegLibraries::load() {}

#else

#include "platform/media/FfmpegLog.h"

#include <dlfcn.h>

extern "C" {
#include <libavcodec/version_major.h>
#include <libavformat/version_major.h>
#include <libavutil/version.h>
#include <libswresample/version_major.h>
#include <libswscale/version_major.h>
}

#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#if !defined(__x86_64__)
#error "the FFmpeg trampolines are written for x86-64; link FFmpeg directly elsewhere"
#endif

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

// Each function is a hidden trampoline that jumps through its slot. A slot
// starts at the function's lazy entry, which keeps the arguments (integer
// and vector registers, and %rax for variadic calls), loads the libraries,
// which fills every slot, and jumps through the slot again. The stack stays
// 16-byte aligned at the call: 8 (return address) + 7 pushes + 128.
#define MURMUR_FFMPEG_TRAMPOLINE(name)                                                                              \
    asm(".pushsection .data.rel.local,\"aw\",@progbits\n"                                                          \
        ".p2align 3\n"                                                                                             \
        ".globl murmur_ffmpeg_slot_" #name "\n"                                                                    \
        ".hidden murmur_ffmpeg_slot_" #name "\n"                                                                   \
        "murmur_ffmpeg_slot_" #name ":\n"                                                                          \
        "  .quad murmur_ffmpeg_lazy_" #name "\n"                                                                   \
        ".popsection\n"                                                                                            \
        ".pushsection .text\n"                                                                                     \
        ".globl " #name "\n"                                                                                       \
        ".hidden " #name "\n"                                                                                      \
        ".type " #name ",@function\n"                                                                              \
        ".p2align 4\n" #name ":\n"                                                                                 \
        "  jmp *murmur_ffmpeg_slot_" #name "(%rip)\n"                                                              \
        ".size " #name ",.-" #name "\n"                                                                            \
        ".type murmur_ffmpeg_lazy_" #name ",@function\n"                                                           \
        "murmur_ffmpeg_lazy_" #name ":\n"                                                                          \
        "  push %rdi\n  push %rsi\n  push %rdx\n  push %rcx\n  push %r8\n  push %r9\n  push %rax\n"                \
        "  sub $128,%rsp\n"                                                                                        \
        "  movdqu %xmm0,0(%rsp)\n  movdqu %xmm1,16(%rsp)\n  movdqu %xmm2,32(%rsp)\n  movdqu %xmm3,48(%rsp)\n"     \
        "  movdqu %xmm4,64(%rsp)\n  movdqu %xmm5,80(%rsp)\n  movdqu %xmm6,96(%rsp)\n  movdqu %xmm7,112(%rsp)\n"   \
        "  call murmur_ffmpeg_load_libraries\n"                                                                    \
        "  movdqu 0(%rsp),%xmm0\n  movdqu 16(%rsp),%xmm1\n  movdqu 32(%rsp),%xmm2\n  movdqu 48(%rsp),%xmm3\n"     \
        "  movdqu 64(%rsp),%xmm4\n  movdqu 80(%rsp),%xmm5\n  movdqu 96(%rsp),%xmm6\n  movdqu 112(%rsp),%xmm7\n"   \
        "  add $128,%rsp\n"                                                                                        \
        "  pop %rax\n  pop %r9\n  pop %r8\n  pop %rcx\n  pop %rdx\n  pop %rsi\n  pop %rdi\n"                        \
        "  jmp *murmur_ffmpeg_slot_" #name "(%rip)\n"                                                              \
        ".size murmur_ffmpeg_lazy_" #name ",.-murmur_ffmpeg_lazy_" #name "\n"                                      \
        ".popsection\n");

MURMUR_FFMPEG_FUNCTIONS(MURMUR_FFMPEG_TRAMPOLINE)

#define MURMUR_FFMPEG_SLOT_DECLARATION(name) extern "C" __attribute__((visibility("hidden"))) void* murmur_ffmpeg_slot_##name;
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

struct Slot {
    const char* name;
    void** slot;
};

#define MURMUR_FFMPEG_SLOT_ENTRY(name) Slot{#name, &murmur_ffmpeg_slot_##name},
constexpr Slot kSlots[] = {MURMUR_FFMPEG_FUNCTIONS(MURMUR_FFMPEG_SLOT_ENTRY)};

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "[FFmpeg] the libraries could not be loaded: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

void loadOnce() {
    std::array<void*, kLibraries.size()> handles{};
    for (size_t index = 0; index < kLibraries.size(); ++index) {
        handles[index] = dlopen(kLibraries[index], RTLD_NOW | RTLD_LOCAL);
        if (!handles[index]) {
            const char* error = dlerror();
            fail(error ? error : kLibraries[index]);
        }
    }
    for (const Slot& slot : kSlots) {
        void* function = nullptr;
        for (void* handle : handles) {
            if ((function = dlsym(handle, slot.name)))
                break;
        }
        if (!function)
            fail(std::string("no function ") + slot.name);
        // An aligned pointer store: a thread jumping through the slot sees
        // either the lazy entry or the function.
        __atomic_store_n(slot.slot, function, __ATOMIC_RELEASE);
    }
}

} // namespace

extern "C" void murmur_ffmpeg_load_libraries() {
    static std::once_flag loaded;
    std::call_once(loaded, [] {
        loadOnce();
        routeFfmpegLog();
    });
}

void FfmpegLibraries::load() {
    murmur_ffmpeg_load_libraries();
}

#endif
