#pragma once

#include <QObject>

#include <atomic>
#include <memory>

// SIGTERM, SIGINT and SIGHUP as quit requests. The handler only stores into
// the process-wide flag and writes one byte into a self-pipe; the GUI thread
// reads the pipe and emits terminationRequested(). A signal that arrives
// before any object reads the pipe waits there for the first one.
class TerminationSignals final : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // The pipe and the handlers, once per process (later calls only unblock
    // the signals again); false when that failed. Needs no
    // QCoreApplication, so a program can call it before anything else.
    static bool installProcessHandlers();

    // installProcessHandlers, then this object reads the pipe on its
    // thread's event loop; false when the handlers could not be installed.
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
