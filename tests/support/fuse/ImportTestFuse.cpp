// A file system for the import tests: a few read-only files whose content is
// importTestFuseByte(offset), each read as a file on a mount that fetches on
// demand might be read.
//
//   import_test_fuse MOUNTPOINT FILE...
//   FILE is MODE:SIZE:LIMIT:NAME, NAME percent-encoded (any bytes but "/");
//   SIZE may be @PATH (percent-encoded): the file then holds PATH's bytes,
//   read once at the start, instead of SIZE bytes of the pattern.
//     plain   every read is served at once
//     slow    every read sleeps a millisecond and returns at most 40,000 bytes
//     eio     reads at or past LIMIT fail with EIO
//     block   reads at or past LIMIT wait until "release" is written to
//             /.control, or the file system ends (then they fail with EIO)
//   A read that spans LIMIT returns the bytes before it.
//   /.status reads "blocked N" (reads waiting now) and "reads N" (reads of
//   the files served or failed so far), one per line.
//
// Runs in the foreground and prints "mounted" once the mount is in place;
// unmounting or SIGTERM ends it. Every open file is direct I/O, so each read
// reaches this program with the caller's own offset and short counts reach
// the caller unchanged.

#define FUSE_USE_VERSION 31

#include "ImportTestFusePattern.h"

#include <fuse.h>
#include <fuse_lowlevel.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

enum class Mode { plain, slow, eio, block };

struct ServedFile {
    std::string name;
    Mode mode = Mode::plain;
    std::uint64_t size = 0;
    std::uint64_t limit = 0;
    // The bytes of a file served from a copy; empty for the pattern.
    std::string content;
    bool hasContent = false;
};

constexpr size_t kSlowReadBytes = 40'000;
constexpr auto kSlowReadPause = std::chrono::milliseconds(1);
// How often a waiting read looks whether the file system is ending: libfuse
// joins its workers when it ends, so a read must not wait past that.
constexpr auto kEndCheckInterval = std::chrono::milliseconds(20);
constexpr off_t kStatusSize = 4096;

const char* const kStatusPath = "/.status";
const char* const kControlPath = "/.control";

struct FileSystem {
    std::vector<ServedFile> files;
    fuse_session* session = nullptr;
    std::mutex lock;
    std::condition_variable released;
    bool isReleased = false;
    int blocked = 0;
    std::uint64_t reads = 0;
};

FileSystem& fileSystem() {
    return *static_cast<FileSystem*>(fuse_get_context()->private_data);
}

const ServedFile* servedFile(const char* path) {
    if (path[0] != '/')
        return nullptr;
    for (const ServedFile& file : fileSystem().files)
        if (file.name == path + 1)
            return &file;
    return nullptr;
}

std::string statusText(FileSystem& fs) {
    std::lock_guard guard(fs.lock);
    return "blocked " + std::to_string(fs.blocked) + "\nreads " + std::to_string(fs.reads) + "\n";
}

int getattrOp(const char* path, struct stat* info, fuse_file_info*) {
    std::memset(info, 0, sizeof *info);
    info->st_uid = getuid();
    info->st_gid = getgid();
    if (std::strcmp(path, "/") == 0) {
        info->st_mode = S_IFDIR | 0555;
        info->st_nlink = 2;
    } else if (std::strcmp(path, kStatusPath) == 0) {
        info->st_mode = S_IFREG | 0444;
        info->st_nlink = 1;
        info->st_size = kStatusSize;
    } else if (std::strcmp(path, kControlPath) == 0) {
        info->st_mode = S_IFREG | 0200;
        info->st_nlink = 1;
    } else if (const ServedFile* file = servedFile(path)) {
        info->st_mode = S_IFREG | 0444;
        info->st_nlink = 1;
        info->st_size = static_cast<off_t>(file->size);
    } else {
        return -ENOENT;
    }
    return 0;
}

int readdirOp(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags) {
    if (std::strcmp(path, "/") != 0)
        return -ENOTDIR;
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags{});
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags{});
    fill(buffer, kStatusPath + 1, nullptr, 0, fuse_fill_dir_flags{});
    fill(buffer, kControlPath + 1, nullptr, 0, fuse_fill_dir_flags{});
    for (const ServedFile& file : fileSystem().files)
        fill(buffer, file.name.c_str(), nullptr, 0, fuse_fill_dir_flags{});
    return 0;
}

int openOp(const char* path, fuse_file_info* info) {
    const int access = info->flags & O_ACCMODE;
    if (std::strcmp(path, kControlPath) == 0) {
        if (access != O_WRONLY)
            return -EACCES;
    } else if (std::strcmp(path, kStatusPath) == 0 || servedFile(path)) {
        if (access != O_RDONLY)
            return -EROFS;
    } else {
        return -ENOENT;
    }
    info->direct_io = 1;
    return 0;
}

// Bytes of `file` from `offset` that one read may return now, or -errno.
long servedCount(FileSystem& fs, const ServedFile& file, std::uint64_t offset, size_t size) {
    std::unique_lock guard(fs.lock);
    ++fs.reads;
    if (offset >= file.size)
        return 0;
    std::uint64_t count = std::min<std::uint64_t>(size, file.size - offset);
    switch (file.mode) {
    case Mode::plain:
        break;
    case Mode::slow:
        guard.unlock();
        std::this_thread::sleep_for(kSlowReadPause);
        count = std::min<std::uint64_t>(count, kSlowReadBytes);
        break;
    case Mode::eio:
        if (offset >= file.limit)
            return -EIO;
        count = std::min(count, file.limit - offset);
        break;
    case Mode::block:
        if (offset < file.limit) {
            count = std::min(count, file.limit - offset);
            break;
        }
        ++fs.blocked;
        while (!fs.isReleased && !fuse_session_exited(fs.session))
            fs.released.wait_for(guard, kEndCheckInterval);
        --fs.blocked;
        if (!fs.isReleased)
            return -EIO;
        break;
    }
    return static_cast<long>(count);
}

int readOp(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info*) {
    FileSystem& fs = fileSystem();
    if (std::strcmp(path, kStatusPath) == 0) {
        const std::string text = statusText(fs);
        if (offset >= static_cast<off_t>(text.size()))
            return 0;
        const size_t count = std::min(size, text.size() - static_cast<size_t>(offset));
        std::memcpy(buffer, text.data() + offset, count);
        return static_cast<int>(count);
    }
    const ServedFile* file = servedFile(path);
    if (!file)
        return -ENOENT;
    const long count = servedCount(fs, *file, static_cast<std::uint64_t>(offset), size);
    if (count > 0 && file->hasContent)
        std::memcpy(buffer, file->content.data() + offset, static_cast<size_t>(count));
    else
        for (long i = 0; i < count; ++i)
            buffer[i] = static_cast<char>(importTestFuseByte(static_cast<std::uint64_t>(offset) + i));
    return static_cast<int>(count);
}

int writeOp(const char* path, const char* data, size_t size, off_t, fuse_file_info*) {
    if (std::strcmp(path, kControlPath) != 0)
        return -EROFS;
    const std::string command(data, size);
    if (command != "release" && command != "release\n")
        return -EINVAL;
    FileSystem& fs = fileSystem();
    {
        std::lock_guard guard(fs.lock);
        fs.isReleased = true;
    }
    fs.released.notify_all();
    return static_cast<int>(size);
}

int truncateOp(const char* path, off_t, fuse_file_info*) {
    return std::strcmp(path, kControlPath) == 0 ? 0 : -EROFS;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool percentDecode(const std::string& text, std::string& decoded) {
    decoded.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        if (i + 2 >= text.size())
            return false;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            return false;
        decoded += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return true;
}

bool readWholeFile(const std::string& path, std::string& content) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    content.clear();
    char chunk[65'536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        content.append(chunk, got);
    const bool complete = std::ferror(file) == 0;
    std::fclose(file);
    return complete;
}

bool parseCount(const std::string& text, std::uint64_t& value) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    errno = 0;
    value = std::strtoull(text.c_str(), nullptr, 10);
    return errno == 0;
}

bool parseFile(const char* argument, ServedFile& file) {
    const std::string text(argument);
    const size_t first = text.find(':');
    const size_t second = first == std::string::npos ? first : text.find(':', first + 1);
    const size_t third = second == std::string::npos ? second : text.find(':', second + 1);
    if (third == std::string::npos)
        return false;
    const std::string mode = text.substr(0, first);
    if (mode == "plain")
        file.mode = Mode::plain;
    else if (mode == "slow")
        file.mode = Mode::slow;
    else if (mode == "eio")
        file.mode = Mode::eio;
    else if (mode == "block")
        file.mode = Mode::block;
    else
        return false;
    const std::string size = text.substr(first + 1, second - first - 1);
    if (!size.empty() && size[0] == '@') {
        std::string path;
        if (!percentDecode(size.substr(1), path) || !readWholeFile(path, file.content))
            return false;
        file.hasContent = true;
        file.size = file.content.size();
    } else if (!parseCount(size, file.size)) {
        return false;
    }
    if (!parseCount(text.substr(second + 1, third - second - 1), file.limit))
        return false;
    if (!percentDecode(text.substr(third + 1), file.name))
        return false;
    return !file.name.empty() && file.name != "." && file.name != ".." && file.name.size() <= 255 &&
           file.name.find('/') == std::string::npos && file.name.find('\0') == std::string::npos &&
           "/" + file.name != kStatusPath && "/" + file.name != kControlPath;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s MOUNTPOINT MODE:SIZE:LIMIT:NAME...\n", argv[0]);
        return 2;
    }
    FileSystem fs;
    for (int i = 2; i < argc; ++i) {
        ServedFile file;
        if (!parseFile(argv[i], file)) {
            std::fprintf(stderr, "import_test_fuse: bad file \"%s\"\n", argv[i]);
            return 2;
        }
        fs.files.push_back(file);
    }

    fuse_operations operations{};
    operations.getattr = getattrOp;
    operations.readdir = readdirOp;
    operations.open = openOp;
    operations.read = readOp;
    operations.write = writeOp;
    operations.truncate = truncateOp;

    char program[] = "import_test_fuse";
    char option[] = "-o";
    char name[] = "fsname=import_test_fuse";
    char* fuseArgv[] = {program, option, name, nullptr};
    fuse_args args = FUSE_ARGS_INIT(3, fuseArgv);
    fuse* handle = fuse_new(&args, &operations, sizeof operations, &fs);
    if (!handle)
        return 1;
    if (fuse_mount(handle, argv[1]) != 0) {
        fuse_destroy(handle);
        return 1;
    }
    fs.session = fuse_get_session(handle);
    if (fuse_set_signal_handlers(fs.session) != 0) {
        fuse_unmount(handle);
        fuse_destroy(handle);
        return 1;
    }
    std::printf("mounted\n");
    std::fflush(stdout);

    const int result = fuse_loop_mt(handle, 0);
    fuse_remove_signal_handlers(fs.session);
    fuse_unmount(handle);
    fuse_destroy(handle);
    return result == 0 ? 0 : 1;
}
