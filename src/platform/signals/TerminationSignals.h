#pragma once

#include <QObject>

#include <atomic>
#include <memory>

// SIGTERM and SIGINT as quit requests. The handler only stores into the
// process-wide flag and writes one byte into a self-pipe; the GUI thread
// reads the pipe and emits terminationRequested().
class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // Installs the handlers once per process; false when that failed.
    bool install();

    // 1 from the moment a signal arrives until the GUI thread has taken it
    // (clearReceived). The watchdog reads it without a lock.
    static std::atomic<int>& sigtermReceived();
    static void clearReceived();

Q_SIGNALS:
    void terminationRequested(int signalNumber);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
