// A small program for the end-to-end quit tests: the real termination signals,
// quit controller and watchdog over null services. It writes "ready" on
// standard output once everything is installed, then does what argv[1] asks:
//   idle               keep the GUI thread free
//   block              block the GUI thread for 10 s
//   block-in-settings  block the GUI thread for 10 s while holding the
//                      settings lock that the forced exit needs
//   save-fails         keep the GUI thread free; the library's save fails
//   block-after-save   the library saves, then the settings sync of the
//                      ordered exit blocks for 20 s (without the lock)
#include "QuitOverNulls.h"

#include "core/Clock.h"
#include "diagnostics/DiagnosticsHooks.h"
#include "models/DeviceMemoryUtil.h"
#include "platform/os/OsFeatures.h"
#include "platform/settings/SettingsStore.h"
#include "platform/signals/TerminationSignals.h"

#include <QCoreApplication>
#include <QMap>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <time.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class ProbeClock final : public Clock {
public:
    double nowSeconds() const override { return 0.0; }
    double monotonicSeconds() const override { return 0.0; }
};

class ProbeOsFeatures final : public OsFeatures {
public:
    bool meetingCaptureAvailable() const override { return true; }
    bool systemSpeechAnalyzerAvailable() const override { return false; }
    bool qwen3ASRSystemSupported() const override { return true; }
};

void blockThread(std::chrono::seconds duration) {
    timespec remaining{static_cast<time_t>(duration.count()), 0};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &remaining, &remaining) == EINTR) {
    }
}

// In memory, one lock for every access, like the real store.
class ProbeSettings final : public SettingsStore {
public:
    ReadState readState() const override { return ReadState::read; }
    bool contains(const QString& key) const override {
        std::lock_guard lock(m_mutex);
        return m_values.contains(key);
    }
    QVariant value(const QString& key) const override {
        std::lock_guard lock(m_mutex);
        return m_values.value(key);
    }
    void setValue(const QString& key, const QVariant& value) override {
        std::lock_guard lock(m_mutex);
        m_values.insert(key, value);
    }
    void remove(const QString& key) override {
        std::lock_guard lock(m_mutex);
        m_values.remove(key);
    }
    QStringList allKeys() const override {
        std::lock_guard lock(m_mutex);
        return m_values.keys();
    }
    bool sync() override {
        if (blockSync)
            blockThread(std::chrono::seconds(20));
        std::lock_guard lock(m_mutex);
        return true;
    }
    bool blockSync = false;
    void blockWhileLocked(std::chrono::seconds duration) {
        std::lock_guard lock(m_mutex);
        blockThread(duration);
    }

private:
    mutable std::mutex m_mutex;
    QMap<QString, QVariant> m_values;
};

void writeLine(const char* text) {
    const QByteArray line = QByteArray(text) + '\n';
    const ssize_t written = ::write(STDOUT_FILENO, line.constData(), static_cast<size_t>(line.size()));
    (void)written;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : u"idle"_s;

    ProbeClock clock;
    ProbeOsFeatures os;
    NullQuitServices nulls;
    NullStallReporter stalls;
    ProbeSettings settings;
    settings.blockSync = mode == u"block-after-save";
    DeviceMemoryUtil deviceMemory(settings, clock, {});
    TerminationSignals signals;
    MainThreadWatchdog& watchdog = MainThreadWatchdog::shared();

    QuitController quit(quitOverNulls(
        nulls,
        [&mode] {
            writeLine("probe: termination flush");
            return mode != u"save-fails";
        },
        os, clock, settings, deviceMemory, signals));
    quit.installTerminationInterceptors();
    watchdog.start(deviceMemory, stalls);

    QTimer::singleShot(0, &app, [&] {
        writeLine("ready");
        if (mode == u"block")
            blockThread(std::chrono::seconds(10));
        else if (mode == u"block-in-settings")
            settings.blockWhileLocked(std::chrono::seconds(10));
        if (mode == u"block" || mode == u"block-in-settings")
            writeLine("probe: unblocked");
    });
    return app.exec();
}
