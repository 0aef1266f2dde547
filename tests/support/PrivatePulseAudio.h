#pragma once

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <stdexcept>
#include <string>

#include <sys/prctl.h>

// A PulseAudio daemon of the test's own, in a runtime folder of its own
// (mode 0700), with only the modules the test asks for. A daemon that cannot
// start is an error, never a silent skip. Works as root without a system bus.
class PrivatePulseAudio {
public:
    // `modules` are "-L" arguments such as "module-null-sink sink_name=out".
    explicit PrivatePulseAudio(const QStringList& modules = {})
        : m_runtime(QDir::tempPath() + QStringLiteral("/murmur-pulse-XXXXXX")) {
        if (!m_runtime.isValid())
            throw std::runtime_error("cannot create the runtime folder");
        QFile::setPermissions(m_runtime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        environment.insert(QStringLiteral("HOME"), m_runtime.path());
        environment.remove(QStringLiteral("PULSE_SERVER"));
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        m_environment = environment;

        m_modules = modules;
        start();
    }

    ~PrivatePulseAudio() {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(3000);
        }
    }

    PrivatePulseAudio(const PrivatePulseAudio&) = delete;
    PrivatePulseAudio& operator=(const PrivatePulseAudio&) = delete;

    // The daemon's XDG_RUNTIME_DIR, private to the test (mode 0700).
    QString runtimePath() const { return m_runtime.path(); }
    QString socketPath() const { return m_runtime.path() + QStringLiteral("/pulse/native"); }
    QString server() const { return QStringLiteral("unix:") + socketPath(); }

    // Runs pactl against this daemon; its standard output, or throws.
    QString pactl(const QStringList& arguments) {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.setProgram(QStringLiteral("pactl"));
        process.setArguments(QStringList {QStringLiteral("--server=") + server()} + arguments);
        process.start();
        if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit
            || process.exitCode() != 0)
            throw std::runtime_error("pactl " + arguments.join(QLatin1Char(' ')).toStdString() + " failed: "
                                     + QString::fromUtf8(process.readAllStandardError()).toStdString());
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    // Returns the module's index for unloadModule.
    QString loadModule(const QString& name, const QStringList& arguments = {}) {
        return pactl(QStringList {QStringLiteral("load-module"), name} + arguments);
    }
    void unloadModule(const QString& index) { pactl({QStringLiteral("unload-module"), index}); }

    // Starts the daemon (again, after kill) on the same socket.
    void start() {
        QStringList arguments {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                               QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                               QStringLiteral("--log-target=stderr"), QStringLiteral("-L"),
                               QStringLiteral("module-native-protocol-unix")};
        for (const QString& module : m_modules)
            arguments << QStringLiteral("-L") << module;
        m_daemon.setProcessEnvironment(m_environment);
        m_daemon.setProgram(QStringLiteral("pulseaudio"));
        m_daemon.setArguments(arguments);
        // A test program that crashed leaves no daemon behind.
        m_daemon.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        QFile::remove(socketPath());
        m_daemon.start();
        if (!m_daemon.waitForStarted(5000))
            throw std::runtime_error("pulseaudio could not be started: " + m_daemon.errorString().toStdString());

        QDeadlineTimer deadline(std::chrono::seconds(15));
        while (!QFileInfo::exists(socketPath())) {
            if (m_daemon.state() == QProcess::NotRunning || deadline.hasExpired())
                throw std::runtime_error("pulseaudio did not open its socket: "
                                         + QString::fromUtf8(m_daemon.readAllStandardError()).toStdString());
            m_daemon.waitForFinished(20);
        }
        pactl({QStringLiteral("info")});
    }

    // Ends the daemon as a crash would.
    void kill() {
        m_daemon.kill();
        m_daemon.waitForFinished(3000);
    }

private:
    QTemporaryDir m_runtime;
    QProcessEnvironment m_environment;
    QStringList m_modules;
    QProcess m_daemon;
};
