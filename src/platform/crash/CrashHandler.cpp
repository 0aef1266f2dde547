/*
 * Turns a fatal signal into a JSON report on disk and then lets the same signal end the process.
 * install() fills g_prepared, maps the large buffers and registers handleCrash last, so the
 * handler finds everything ready. On a crash the first thread to claim g_reportingThread runs
 * unwind(), which collects addresses in g_prepared.frames, then composeReport(), which resolves
 * them against the process's memory maps, then writeReport(), which stores the text and renames it
 * into place. endBySignal() comes last, because the signal it raises takes effect once the handler
 * returns. Out builds the text in fixed buffers without allocating, and the shared buffers need no
 * lock because one thread claims them.
 */
#include "platform/crash/CrashHandler.h"

#include "platform/stackcapture/LocalUnwinder.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/utsname.h>
#include <time.h>
#include <type_traits>
#include <ucontext.h>
#include <unistd.h>


namespace {

// install() uses this list twice, for the mask and for the registration. A signal added here also
// needs a case in signalName(), or its report names it "?".
constexpr int kHandledSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
// Room for the unwinder and the writer when the crashed thread's own stack
// is what ran out.
constexpr size_t kCrashAlternateStackBytes = 256 * 1024;
// /proc/self/maps of a Qt Quick program with its libraries is some hundred
// kilobytes; the pages are only touched at a crash.
constexpr size_t kMapsBytes = 2 * 1024 * 1024;
// Longer reports are cut at this size less one byte, which would leave the JSON unclosed, so new
// fields must leave room for the frames.
constexpr size_t kReportBytes = 64 * 1024;
constexpr size_t kTextBytes = 512;
constexpr size_t kBuildIdBytes = 64;

// Everything the handler reads, filled at install. Plain bytes only: at a
// crash no allocation, lock or Qt call may be made.
struct Prepared {
    char folder[PATH_MAX] = {};
    char executableName[NAME_MAX + 1] = {};
    char version[kTextBytes] = {};
    char os[kTextBytes] = {};
    char architecture[kTextBytes] = {};
    // Two hex digits for each byte of the id, plus the terminator. Stays an empty string when the
    // executable has no build id note.
    char buildId[2 * kBuildIdBytes + 1] = {};
    // Mapped by install() and kept for the life of the process. maps, report and frames are
    // scratch space that the reporting thread fills during the crash; the text fields above are
    // ready beforehand.
    char* maps = nullptr;
    char* report = nullptr;
    unw_word_t frames[CrashHandler::kMaxFrames] = {};
    LocalUnwinder unwinder;
};

Prepared g_prepared;
std::atomic<bool> g_installed{false};
// The thread that writes the report; others that crash meanwhile wait for
// the process to end.
std::atomic<pid_t> g_reportingThread{0};

// Copies at most capacity - 1 bytes and always terminates: with a capacity of 512, a text of 600
// bytes keeps its first 511. The capacity must be at least 1, or the subtraction wraps around.
void copyText(char* target, size_t capacity, const QByteArray& text) {
    const size_t length = std::min(static_cast<size_t>(text.size()), capacity - 1);
    std::memcpy(target, text.constData(), length);
    target[length] = '\0';
}

// An append-only text in a fixed buffer; what does not fit is cut off.
struct Out {
    char* data;
    size_t capacity;
    size_t length = 0;

    // Stops one byte short of the capacity, so terminate() always finds room for the zero byte.
    // Every other method writes through here and so shares the bound.
    void put(char c) {
        if (length + 1 < capacity)
            data[length++] = c;
    }
    void put(const char* text) {
        while (*text)
            put(*text++);
    }
    void putRange(const char* text, size_t count) {
        for (size_t i = 0; i < count; ++i)
            put(text[i]);
    }
    // Collects the digits from the lowest up, then writes them in reverse after the padding: 7
    // with minDigits 2 gives "07". The largest 64-bit value has 20 digits, so 24 places are
    // enough.
    void putUnsigned(uint64_t value, int minDigits = 1) {
        char digits[24];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0 && count < 24);
        for (int pad = count; pad < minDigits; ++pad)
            put('0');
        while (count > 0)
            put(digits[--count]);
    }
    void putSigned(int64_t value) {
        if (value < 0) {
            put('-');
            // Negating the smallest int64_t directly would overflow. Adding 1 before the negation
            // and again after it, as unsigned, gives the right magnitude: for -5 that is -(-4) + 1
            // = 5.
            putUnsigned(static_cast<uint64_t>(-(value + 1)) + 1);
        } else {
            putUnsigned(static_cast<uint64_t>(value));
        }
    }
    void putHex(uint64_t value) {
        static const char kHex[] = "0123456789abcdef";
        char digits[16];
        int count = 0;
        do {
            digits[count++] = kHex[value & 0xf];
            value >>= 4;
        } while (value > 0);
        put("0x");
        while (count > 0)
            put(digits[--count]);
    }
    // Escapes quotes, backslashes and control characters, which JSON forbids inside a string; a
    // newline (0x0a) ends in the digits 000a. Bytes from 0x80 up pass unchanged, so UTF-8 text
    // stays as it is.
    void putJsonString(const char* text, size_t count) {
        static const char kHex[] = "0123456789abcdef";
        put('"');
        for (size_t i = 0; i < count; ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if (c == '"' || c == '\\') {
                put('\\');
                put(static_cast<char>(c));
            } else if (c < 0x20) {
                put("\\u00");
                put(kHex[c >> 4]);
                put(kHex[c & 0xf]);
            } else {
                put(static_cast<char>(c));
            }
        }
        put('"');
    }
    void putJsonString(const char* text) { putJsonString(text, std::strlen(text)); }
    void terminate() { data[length < capacity ? length : capacity - 1] = '\0'; }
};

const char* signalName(int signal) {
    switch (signal) {
    case SIGSEGV:
        return "SIGSEGV";
    case SIGBUS:
        return "SIGBUS";
    case SIGILL:
        return "SIGILL";
    case SIGFPE:
        return "SIGFPE";
    case SIGABRT:
        return "SIGABRT";
    case SIGTRAP:
        return "SIGTRAP";
    default:
        return "?";
    }
}

// A UTC date and time, with month and day counted from 1.
struct CivilTime {
    int64_t year;
    unsigned month, day, hour, minute, second;
};

// gmtime_r is not async-signal-safe; days to a civil date after H. Hinnant.
CivilTime civilTime(int64_t secondsSince1970) {
    int64_t days = secondsSince1970 / 86400;
    int64_t rest = secondsSince1970 % 86400;
    // Division rounds toward zero, so times before 1970 need the remainder moved back into the
    // day: -1 gives day 0 and rest -1, corrected to day -1 and rest 86399, which is 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Counts from 1 March of year 0 instead, so that a leap day falls at the end of its year.
    // 146097 is the number of days in 400 years. Day 0 becomes 719468, which gives era 4, dayOfEra
    // 135080, yearOfEra 369, dayOfYear 306 and shiftedMonth 10: 1 January 1970.
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const unsigned month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    // Years start in March here, so January and February belong to the next calendar year: 369 + 4
    // * 400 + 1 = 1970.
    const int64_t year = static_cast<int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day, static_cast<unsigned>(rest / 3600), static_cast<unsigned>(rest % 3600 / 60),
            static_cast<unsigned>(rest % 60)};
}

// "<folder>/<executable>-<yyyy-MM-dd-HHmmss><suffix>", or with a leading dot
// on the file name for the hidden form.
void putReportPath(Out& out, const CivilTime& at, bool hidden, const char* suffix, int serial) {
    out.put(g_prepared.folder);
    out.put('/');
    if (hidden)
        out.put('.');
    out.put(g_prepared.executableName);
    out.put('-');
    out.putUnsigned(static_cast<uint64_t>(at.year), 4);
    out.put('-');
    out.putUnsigned(at.month, 2);
    out.put('-');
    out.putUnsigned(at.day, 2);
    out.put('-');
    out.putUnsigned(at.hour, 2);
    out.putUnsigned(at.minute, 2);
    out.putUnsigned(at.second, 2);
    // The first report of a second carries no number; serial 2 adds "-2" before the suffix.
    if (serial > 1) {
        out.put('-');
        out.putUnsigned(static_cast<uint64_t>(serial));
    }
    out.put(suffix);
    out.terminate();
}

// The whole of /proc/self/maps, as far as it fits.
size_t readMaps() {
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    size_t length = 0;
    // The kernel hands this file out in pieces, so one read is not enough. The loop ends at the
    // end of the file, at an error or when the buffer is full, with one byte kept for the
    // terminator.
    while (length + 1 < kMapsBytes) {
        const ssize_t got = ::read(fd, g_prepared.maps + length, kMapsBytes - 1 - length);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        length += static_cast<size_t>(got);
    }
    ::close(fd);
    g_prepared.maps[length] = '\0';
    return length;
}

// Reads lower-case hex digits up to the first other character and returns where it stopped, so the
// caller checks the separator. "7f00-" gives 0x7f00 and stops at the dash; without any digit the
// value is 0 and the position does not move.
const char* parseHex(const char* at, const char* end, uint64_t& value) {
    value = 0;
    while (at < end) {
        const char c = *at;
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else
            break;
        value = value << 4 | digit;
        ++at;
    }
    return at;
}

// Skips what is left of the current field and then the blanks after it. Called on a blank, it
// therefore moves just to the next field, which parseMapping() relies on after each parseHex().
const char* skipField(const char* at, const char* end) {
    while (at < end && *at != ' ')
        ++at;
    while (at < end && *at == ' ')
        ++at;
    return at;
}

struct Mapping {
    uint64_t start = 0;
    uint64_t end = 0;
    uint64_t fileOffset = 0;
    // Points into the maps buffer and is not terminated, so it must be used with pathLength and
    // while the buffer keeps its contents.
    const char* path = nullptr;
    size_t pathLength = 0;
};

// One line "start-end perms offset dev inode   path".
bool parseMapping(const char* line, const char* lineEnd, Mapping& mapping) {
    const char* at = parseHex(line, lineEnd, mapping.start);
    if (at >= lineEnd || *at != '-')
        return false;
    at = parseHex(at + 1, lineEnd, mapping.end);
    at = skipField(at, lineEnd);                       // to perms
    at = skipField(at, lineEnd);                       // past perms
    at = parseHex(at, lineEnd, mapping.fileOffset);
    at = skipField(at, lineEnd);                       // to dev
    at = skipField(at, lineEnd);                       // past dev, at inode
    at = skipField(at, lineEnd);                       // past inode, at path
    // An anonymous mapping has nothing after its inode, so the path is empty and pathLength is 0.
    mapping.path = at;
    mapping.pathLength = static_cast<size_t>(lineEnd - at);
    return true;
}

// Two empty paths do not match, so anonymous mappings never count as one image, and the null path
// of a fresh Mapping never reaches memcmp.
bool samePath(const Mapping& a, const Mapping& b) {
    return a.pathLength == b.pathLength && a.pathLength > 0 && std::memcmp(a.path, b.path, a.pathLength) == 0;
}

// The image that holds `address` and the address's offset from where that
// image was loaded (its first mapping, at file offset 0).
void putFrame(Out& out, const char* maps, size_t mapsLength, uint64_t address) {
    const char* const end = maps + mapsLength;
    Mapping imageStart;
    for (const char* line = maps; line < end;) {
        const char* lineEnd = static_cast<const char*>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
        if (!lineEnd)
            lineEnd = end;
        Mapping mapping;
        if (parseMapping(line, lineEnd, mapping)) {
            // The lines come in ascending address order, so the start of an image is seen before
            // its later segments. Remembered here, it serves as the base when one of those
            // segments holds the address.
            if (mapping.fileOffset == 0 && mapping.pathLength > 0)
                imageStart = mapping;
            if (address >= mapping.start && address < mapping.end) {
                const char* path = mapping.path;
                size_t pathLength = mapping.pathLength;
                static const char kDeleted[] = " (deleted)";
                constexpr size_t kDeletedLength = sizeof(kDeleted) - 1;
                // The kernel adds this suffix when the file was removed or replaced while the
                // program ran. It is cut off so that the image keeps its plain file name.
                if (pathLength > kDeletedLength &&
                    std::memcmp(path + pathLength - kDeletedLength, kDeleted, kDeletedLength) == 0)
                    pathLength -= kDeletedLength;
                const char* name = path;
                for (size_t i = 0; i < pathLength; ++i) {
                    if (path[i] == '/')
                        name = path + i + 1;
                }
                const size_t nameLength = pathLength - static_cast<size_t>(name - path);
                // With an image mapped at 0x1000 (offset 0) and its code at 0x2000 (offset
                // 0x1000), address 0x2345 gives 0x2345 - 0x1000 = 0x1345. If the remembered start
                // belongs to another file, the segment's own start less its file offset stands in
                // for the base.
                const uint64_t base = samePath(imageStart, mapping) ? imageStart.start
                                                                    : mapping.start - mapping.fileOffset;
                out.put("{\"image\": ");
                if (nameLength > 0)
                    out.putJsonString(name, nameLength);
                else
                    out.putJsonString("?");
                out.put(", \"offset\": \"");
                // Without an image name there is nothing to be relative to, so the full address is
                // written, as for an address that no mapping holds.
                out.putHex(nameLength > 0 ? address - base : address);
                out.put("\"}");
                return;
            }
        }
        line = lineEnd + 1;
    }
    out.put("{\"image\": \"?\", \"offset\": \"");
    out.putHex(address);
    out.put("\"}");
}

// Fills g_prepared.frames from the innermost frame outwards and returns how many there are.
// Without a loaded unwinder, or when it cannot start from the context, the answer is 0 and the
// report is still written, with an empty frame list.
int unwind(void* context) {
    const LocalUnwinder& unwinder = g_prepared.unwinder;
    if (!unwinder.isLoaded())
        return 0;
    unw_cursor_t cursor;
    // From the signal's context: the walk starts at the faulting
    // instruction, not in this handler.
    if (unwinder.initLocal2(&cursor, static_cast<unw_context_t*>(context), UNW_INIT_SIGNAL_FRAME) != 0)
        return 0;
    int count = 0;
    while (count < CrashHandler::kMaxFrames) {
        unw_word_t ip = 0;
        // An address of 0 marks the end of a usable stack; it is not stored as a frame.
        if (unwinder.getRegister(&cursor, UNW_REG_IP, &ip) != 0 || ip == 0)
            break;
        g_prepared.frames[count++] = ip;
        if (unwinder.step(&cursor) <= 0)
            break;
    }
    return count;
}

size_t composeReport(int signal, const siginfo_t* info, pid_t thread, int frameCount) {
    // The maps are read once, before any frame is written, and serve all of them. If they cannot
    // be read the length is 0, and each frame becomes "?" with its full address.
    const size_t mapsLength = readMaps();
    Out out{g_prepared.report, kReportBytes};
    // "pid" first: readers look for it in the report's head.
    out.put("{\n\"pid\": ");
    out.putSigned(::getpid());
    out.put(",\n\"signal\": {\"name\": ");
    out.putJsonString(signalName(signal));
    out.put(", \"number\": ");
    out.putSigned(signal);
    out.put("},\n\"code\": ");
    out.putSigned(info ? info->si_code : 0);
    out.put(",\n\"thread\": ");
    out.putSigned(thread);
    out.put(",\n\"buildId\": ");
    out.putJsonString(g_prepared.buildId);
    out.put(",\n\"version\": ");
    out.putJsonString(g_prepared.version);
    out.put(",\n\"os\": ");
    out.putJsonString(g_prepared.os);
    out.put(",\n\"architecture\": ");
    out.putJsonString(g_prepared.architecture);
    out.put(",\n\"frames\": [");
    for (int i = 0; i < frameCount; ++i) {
        // The comma goes before every frame but the first, since JSON allows none after the last.
        out.put(i == 0 ? "\n" : ",\n");
        putFrame(out, g_prepared.maps, mapsLength, g_prepared.frames[i]);
    }
    out.put("\n]\n}\n");
    return out.length;
}

// write() may take fewer bytes than asked, so the rest is offered again. A result of 0 counts as
// failure, or the loop could spin forever.
bool writeAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        const ssize_t written = ::write(fd, data, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

// Into place without replacing a report of the same second: the first free
// of "<name>.ips", "<name>-2.ips", ...
bool moveIntoPlace(const char* hidden, const CivilTime& at) {
    char target[PATH_MAX + 64];
    for (int serial = 1; serial < 100; ++serial) {
        Out path{target, sizeof target};
        putReportPath(path, at, false, ".ips", serial);
        // RENAME_NOREPLACE makes the check and the rename a single step, so no other process can
        // create the target in between.
        if (::syscall(SYS_renameat2, AT_FDCWD, hidden, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
            return true;
        if (errno == EEXIST)
            continue;
        if (errno != ENOSYS && errno != EINVAL)
            return false;
        // A file system without renameat2: a hard link refuses to replace as well.
        if (::link(hidden, target) == 0) {
            ::unlink(hidden);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// mkdir -p of the report folder, made only when the first crash needs it.
void makeFolderWithParents() {
    // Cuts the shared folder text at each slash for a moment and restores it: "/a/b" makes "/a",
    // then "/a/b". Starting behind the first slash avoids an empty path. Results are not checked,
    // since existing folders fail harmlessly and the caller's second open shows whether the folder
    // is there.
    char* const path = g_prepared.folder;
    for (char* at = path + 1; *at; ++at) {
        if (*at != '/')
            continue;
        *at = '\0';
        ::mkdir(path, 0700);
        *at = '/';
    }
    ::mkdir(path, 0700);
}

void writeReport(size_t length) {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const CivilTime at = civilTime(now.tv_sec);
    char hidden[PATH_MAX + 64];
    Out hiddenPath{hidden, sizeof hidden};
    putReportPath(hiddenPath, at, true, ".ips.partial", 1);
    // O_EXCL and O_NOFOLLOW make sure that the report goes into a new file, never into an existing
    // one or through a link. Mode 0600 keeps it readable by the user alone.
    int fd = ::open(hidden, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0 && errno == ENOENT) {
        makeFolderWithParents();
        fd = ::open(hidden, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    }
    if (fd < 0)
        return;
    // The contents are flushed before the rename, so that a report under its final name is
    // complete even if the system goes down right after.
    const bool written = writeAll(fd, g_prepared.report, length) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written || !moveIntoPlace(hidden, at)) {
        ::unlink(hidden);
        return;
    }
    // The new name is an entry of the folder, which needs an fsync of its own to be durable. If
    // this fails, the report stays in place all the same.
    const int folder = ::open(g_prepared.folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

void endBySignal(int signal, pid_t thread) {
    struct sigaction fallback {};
    // The default action must be back before the signal is raised, or the pending signal would
    // enter handleCrash again.
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    // Pending until the handler returns (the signal is blocked while it
    // runs); a fault that raised it would fault again anyway.
    ::syscall(SYS_tgkill, ::getpid(), thread, signal);
}

void handleCrash(int signal, siginfo_t* info, void* context) {
    // Code that runs between this handler and the end of the process may still look at errno, so
    // every path that returns restores it.
    const int savedErrno = errno;
    const auto thread = static_cast<pid_t>(::syscall(SYS_gettid));
    pid_t expected = 0;
    // On failure, expected receives the id of the thread that holds the claim. If that is this
    // very thread, it skips a second report and goes straight to ending the process.
    if (!g_reportingThread.compare_exchange_strong(expected, thread)) {
        // Another thread is writing its report and ends the process after.
        if (expected != thread) {
            // Returning or raising the signal here could end the process before the other thread's
            // report is on disk.
            for (;;) {
                struct timespec second {1, 0};
                ::nanosleep(&second, nullptr);
            }
        }
        endBySignal(signal, thread);
        errno = savedErrno;
        return;
    }
    const int frameCount = unwind(context);
    writeReport(composeReport(signal, info, thread, frameCount));
    endBySignal(signal, thread);
    errno = savedErrno;
}

// Walks the notes of the executable's loaded PT_NOTE segments. Both exits return 1, which stops
// dl_iterate_phdr after the first object, so the id of a library is never taken.
int findBuildId(struct dl_phdr_info* object, size_t, void*) {
    // The first object is the executable itself.
    for (int i = 0; i < object->dlpi_phnum; ++i) {
        const auto& header = object->dlpi_phdr[i];
        if (header.p_type != PT_NOTE)
            continue;
        const auto* at = reinterpret_cast<const unsigned char*>(object->dlpi_addr + header.p_vaddr);
        const unsigned char* const end = at + header.p_memsz;
        while (at + sizeof(ElfW(Nhdr)) <= end) {
            ElfW(Nhdr) note;
            // Copied out, so that the header is read without relying on its alignment.
            std::memcpy(&note, at, sizeof note);
            const unsigned char* name = at + sizeof note;
            // Name and contents are each padded to a multiple of 4 bytes: a size of 5 takes up 8.
            // A note that would run past the segment ends the walk before its bytes are read.
            const unsigned char* desc = name + ((note.n_namesz + 3) & ~3u);
            const unsigned char* next = desc + ((note.n_descsz + 3) & ~3u);
            if (next > end)
                break;
            // The name's size of 4 includes the zero byte after "GNU".
            if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                static const char kHex[] = "0123456789abcdef";
                const size_t bytes = std::min<size_t>(note.n_descsz, kBuildIdBytes);
                for (size_t b = 0; b < bytes; ++b) {
                    g_prepared.buildId[2 * b] = kHex[desc[b] >> 4];
                    g_prepared.buildId[2 * b + 1] = kHex[desc[b] & 0xf];
                }
                g_prepared.buildId[2 * bytes] = '\0';
                return 1;
            }
            at = next;
        }
    }
    return 1;
}

// Returns zeroed pages, or null instead of MAP_FAILED so that callers can test the pointer. They
// are never unmapped, as a crash may need them at any time.
void* mapPages(size_t bytes) {
    void* pages = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return pages == MAP_FAILED ? nullptr : pages;
}

} // namespace

bool CrashHandler::install(const Identity& identity) {
    const QByteArray folder = QFile::encodeName(QDir::cleanPath(identity.reportsFolder));
    const QByteArray name = QFile::encodeName(identity.executableName);
    // The hidden name is the longest, with 31 characters around the executable's: a dot, 18 for
    // the dash and time, 12 for ".ips.partial". The margins of 40 and 64 cover this, the joining
    // slash and the terminator, so no path is cut off later.
    if (folder.isEmpty() || !folder.startsWith('/') || folder.size() + name.size() + 64 >= PATH_MAX ||
        name.isEmpty() || name.size() > NAME_MAX - 40 || name.contains('/'))
        return false;
    // Claimed after the checks, so a call refused for its folder or name leaves a later call free
    // to install.
    bool expected = false;
    if (!g_installed.compare_exchange_strong(expected, true))
        return false;

    copyText(g_prepared.folder, sizeof g_prepared.folder, folder);
    copyText(g_prepared.executableName, sizeof g_prepared.executableName, name);
    copyText(g_prepared.version, sizeof g_prepared.version, identity.version.toUtf8());
    copyText(g_prepared.os, sizeof g_prepared.os, QSysInfo::prettyProductName().toUtf8());
    struct utsname system {};
    copyText(g_prepared.architecture, sizeof g_prepared.architecture,
             ::uname(&system) == 0 ? QByteArray(system.machine) : QSysInfo::currentCpuArchitecture().toUtf8());
    ::dl_iterate_phdr(findBuildId, nullptr);
    g_prepared.maps = static_cast<char*>(mapPages(kMapsBytes));
    g_prepared.report = static_cast<char*>(mapPages(kReportBytes));
    if (!g_prepared.maps || !g_prepared.report)
        return false;
    // Loaded (and its first walk done) here: never for the first time in a crash.
    g_prepared.unwinder = localUnwinder();

    stack_t alternate {};
    alternate.ss_sp = mapPages(kCrashAlternateStackBytes);
    alternate.ss_size = kCrashAlternateStackBytes;
    if (alternate.ss_sp)
        ::sigaltstack(&alternate, nullptr);

    // SA_SIGINFO passes the context that unwind() starts from, and SA_ONSTACK moves the handler to
    // the alternate stack, without which a stack overflow would leave it no room to run.
    struct sigaction action {};
    action.sa_sigaction = handleCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // A second fault inside the handler then ends the process at once
    // instead of entering it again.
    sigemptyset(&action.sa_mask);
    for (const int signal : kHandledSignals)
        sigaddset(&action.sa_mask, signal);
    // Registered last: from the first of these calls on, a crash may read all of g_prepared.
    for (const int signal : kHandledSignals)
        ::sigaction(signal, &action, nullptr);
    return true;
}
