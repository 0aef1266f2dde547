#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QtGlobal>

#include <memory>
#include <optional>
#include <span>
#include <variant>

// One sample of the GUI thread's call stack, taken from the watchdog thread
// while the GUI thread does not answer. A reserved real-time signal sent to
// the GUI thread makes it unwind itself, on its own alternate signal stack,
// into slots allocated beforehand; the watchdog waits a bounded time for it.
// Turning the addresses into texts happens later, off both threads.
namespace MainThreadStackSampler {

inline constexpr int kFrameCapacity = 64;
// How many captured frames a stall record keeps.
inline constexpr int kFormattedFrameLimit = 48;
// How long the watchdog waits for the signalled thread to finish unwinding.
inline constexpr int kSignalWaitMilliseconds = 100;

// The thread to sample, as prepareCurrentThread found it.
struct Target {
    qint32 threadID = 0;
    bool operator==(const Target&) const = default;
};

enum class CaptureErrorKind {
    // The caller is the thread it wants to sample.
    sameThread,
    // The signal could not be sent; errorNumber says why.
    signalFailed,
    // The thread did not run the handler within the wait (blocked in the
    // kernel, for example in a read the file system never answers).
    signalTimeout,
};

struct CaptureError {
    CaptureErrorKind kind = CaptureErrorKind::sameThread;
    int errorNumber = 0;
    bool operator==(const CaptureError&) const = default;
};

// The work area of every capture: the frame slots and what the handler and
// the waiting thread share. Made once, before the first capture, and reused;
// one capture at a time.
class Buffers {
public:
    explicit Buffers(int frameCapacity = kFrameCapacity);
    ~Buffers();
    Buffers(const Buffers&) = delete;
    Buffers& operator=(const Buffers&) = delete;

    int frameCapacity() const;
    // The first `count` addresses of the last capture.
    std::span<const quintptr> frames(int count) const;
    // How long the sampled thread spent in the handler during the last
    // capture that returned addresses, as the handler measured it.
    qint64 lastPauseNanoseconds() const;

    struct Impl;
    Impl& impl() { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

// The real-time signal a capture sends (SIGRTMIN plus a fixed offset).
int signalNumber();

// On the thread to be sampled (the GUI thread), once: installs the signal's
// handler and this thread's alternate signal stack. None when either cannot
// be set up; the stall reporter then monitors nothing.
std::optional<Target> prepareCurrentThread();

// Watchdog thread only. The number of addresses written (0 to the capacity)
// or why there are none. Nothing is allocated while the target unwinds.
std::variant<int, CaptureError> capture(const Target& target, Buffers& buffers);

// "same_thread", "thread_signal_failed(errno=<name>)" (the error number's
// symbolic name, "EPERM"), "thread_signal_timeout".
QString failureStatus(const CaptureError& error);

// One text per address for the first `limit` addresses: "#<i> <image>
// +0x<offset>", plus " <symbol> + <offset>" for images other than the
// program's own executable, or "#<i> ??? 0x<address>" outside every image.
// Frames after the first are looked up one byte back, so a return address
// names its caller.
QStringList formatFrames(std::span<const quintptr> addresses, int limit);

// A bounded printable copy: "/" as "%2F", anything outside printable ASCII
// as "?", cut at `limit` characters with "…".
QString sanitizedText(QStringView text, int limit);

} // namespace MainThreadStackSampler
