#pragma once

#include "runtimes/onnxspeech/client/SpeechRunnerProtocol.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <sys/types.h>

// One running speech runner and the program's ends of its socket and of its
// stderr, which is read only to be counted: the library names model paths
// there. Blocking; one exchange at a time, from any thread. Destroying it
// ends the runner: its stdin closes, it gets a moment to leave, then it is
// killed and always reaped.
class SpeechRunnerProcess {
public:
    enum class Outcome {
        answered,
        // The runner ended (exit or signal) before it answered.
        ended,
        // No answer within the bound; the runner was killed.
        timedOut,
        // The runner answered something that is not a frame, or spoke out
        // of turn; it was killed.
        unreadable,
        // The stop descriptor became readable; the runner was killed.
        stopped,
    };
    struct Exchange {
        Outcome outcome = Outcome::ended;
        SpeechRunnerFrameHeader header;
        QByteArray payload;
    };
    // How the runner ended, once it has.
    struct End {
        bool signalled = false;
        // The exit status, or the signal's number.
        int code = 0;
        // Killed by the program (a hang, an answer out of turn, a runner
        // that closed its side and lingered), not by a fault of its own.
        bool killed = false;
    };

    // Starts `program` from a thread that lives as long as the program, so
    // that the runner's death signal follows the program, not the thread
    // that asked. Returns null and sets `error` (an errno) when it cannot
    // start.
    static std::unique_ptr<SpeechRunnerProcess> start(const QString& program, int& error);

    ~SpeechRunnerProcess();
    SpeechRunnerProcess(const SpeechRunnerProcess&) = delete;
    SpeechRunnerProcess& operator=(const SpeechRunnerProcess&) = delete;

    // Sends one frame and waits for the answer for at most `bound`. Once the
    // runner is gone every exchange is `ended` (or what ended it first).
    Exchange exchange(SpeechRunnerFrameKind kind, QByteArrayView payload, std::chrono::milliseconds bound);

    // For a conversation of several frames: sends one frame whole by
    // `deadline` (answered), or gives what ended it. A frame from the runner
    // meanwhile is out of turn. `stop`, a descriptor or -1, ends the wait
    // once it is readable: the runner is killed (stopped).
    Outcome send(SpeechRunnerFrameKind kind, QByteArrayView payload, std::chrono::steady_clock::time_point deadline,
                 int stop = -1);
    // Waits by `deadline` for the runner's next frame.
    Exchange receive(std::chrono::steady_clock::time_point deadline, int stop = -1);

    // Kills the runner now (once it is gone, nothing) and reaps it.
    void kill();

    bool hasEnded() const { return m_end.has_value(); }
    End end() const { return m_end.value_or(End{}); }
    pid_t pid() const { return m_pid; }
    // What the runner wrote on its stderr so far: bytes and lines, never read.
    qint64 stderrBytes() const { return m_stderrBytes; }
    qint64 stderrLines() const { return m_stderrLines; }

private:
    SpeechRunnerProcess(pid_t pid, int channel, int stderrPipe);
    void drainStderr();
    // Sends `frame`'s parts, then reads one whole frame when `awaitAnswer`.
    Exchange pump(std::initializer_list<QByteArrayView> frame, bool awaitAnswer,
                  std::chrono::steady_clock::time_point deadline, int stop);
    // Lets the runner leave by itself for a moment, then kills it.
    void finish();
    void reap();
    // Closes the socket and waits for the runner's own exit up to the bound.
    void waitForExit(std::chrono::milliseconds bound);

    pid_t m_pid;
    int m_channel;
    int m_stderr;
    qint64 m_stderrBytes = 0;
    qint64 m_stderrLines = 0;
    std::optional<End> m_end;
    bool m_killing = false;
};
