#pragma once

#include "support/HangBound.h"
#include "support/SpinUntil.h"
#include "support/fuse/ImportTestFusePattern.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The import tests' own FUSE file system (import_test_fuse) mounted for one
// test: files whose reads are slow, fail with EIO or block, as on a mount
// that fetches on demand. It is mounted only inside a private mount
// namespace, so the host's mounts never change and whatever a crashed test
// leaves mounted goes with its process.
//
// The test program's main calls enterPrivateMountNamespace() first; a test
// starts with REQUIRE_PRIVATE_FUSE_MOUNT(), which fails in CI and skips
// elsewhere, naming what is missing, when the rig cannot run here.

namespace private_fuse_detail {

// The host's mount namespace, as the re-executed program was told it.
inline constexpr const char* kHostNamespaceVariable = "MURMUR_FUSE_HOST_MOUNT_NAMESPACE";

inline std::string mountNamespaceOfThisProcess() {
    char link[64] = {};
    const ssize_t length = ::readlink("/proc/self/ns/mnt", link, sizeof link - 1);
    return length > 0 ? std::string(link, static_cast<size_t>(length)) : std::string();
}

// unshare's options: as root a mount namespace is enough; anyone else needs
// a user namespace of their own to be allowed one.
inline std::vector<std::string> unshareCommand() {
    std::vector<std::string> command{"unshare"};
    if (::geteuid() != 0)
        command.push_back("--map-root-user");
    for (const char* option : {"--mount", "--propagation", "private"})
        command.push_back(option);
    return command;
}

// Returns only when the exec failed.
inline void execCommand(const std::vector<std::string>& command) {
    std::vector<char*> arguments;
    for (const std::string& argument : command)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    ::execvp(arguments.front(), arguments.data());
}

// Whether `unshare … true` succeeds here: a refused namespace must not end
// the test program, so it is tried in a child first.
inline bool unshareWorks() {
    std::vector<std::string> command = unshareCommand();
    command.push_back("true");
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const int null = ::open("/dev/null", O_WRONLY);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
        }
        execCommand(command);
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace private_fuse_detail

// Re-executes the test program once under "unshare --mount" (with a user
// namespace when not root), keeping its arguments; returns only where that
// cannot be done, or has been done, or for a test listing. To be called
// first in main, before anything else runs.
inline void enterPrivateMountNamespace(int argc, char** argv) {
    using namespace private_fuse_detail;
    if (std::getenv(kHostNamespaceVariable))
        return;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--gtest_list_tests") == 0)
            return;
    const std::string host = mountNamespaceOfThisProcess();
    // Set before trying, so a re-executed program never tries again.
    ::setenv(kHostNamespaceVariable, host.c_str(), 1);
    if (host.empty() || !unshareWorks())
        return;
    char self[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length <= 0)
        return;
    std::vector<std::string> command = unshareCommand();
    command.push_back("--");
    command.push_back(std::string(self, static_cast<size_t>(length)));
    for (int i = 1; i < argc; ++i)
        command.push_back(argv[i]);
    execCommand(command);
    // Not re-executed: the rig reports itself unavailable.
}

// Why the rig cannot mount here; empty when it can.
inline QString privateFuseMountUnavailableReason() {
    using namespace private_fuse_detail;
#ifndef IMPORT_TEST_FUSE
    return QStringLiteral("import_test_fuse was not built (libfuse3-dev is not installed)");
#else
    if (!QFile::exists(QStringLiteral(IMPORT_TEST_FUSE)))
        return QStringLiteral("import_test_fuse was not built");
#endif
    const char* host = std::getenv(kHostNamespaceVariable);
    if (!host || *host == '\0' || mountNamespaceOfThisProcess() == host)
        return QStringLiteral("no private mount namespace (unshare --mount needs root or user namespaces)");
    if (::access("/dev/fuse", F_OK) != 0)
        return QStringLiteral("/dev/fuse is missing");
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
        return QStringLiteral("/dev/fuse cannot be opened");
    return {};
}

// For a test body or SetUp: without the rig a test fails in CI (whose setup
// installs everything it needs) and skips visibly elsewhere.
#define REQUIRE_PRIVATE_FUSE_MOUNT()                                                                               \
    do {                                                                                                           \
        const QString fuseUnavailable = privateFuseMountUnavailableReason();                                       \
        if (!fuseUnavailable.isEmpty()) {                                                                          \
            if (qEnvironmentVariableIsSet("CI"))                                                                   \
                FAIL() << "cannot mount the import test file system: " << fuseUnavailable.toStdString();           \
            GTEST_SKIP() << "cannot mount the import test file system: " << fuseUnavailable.toStdString();         \
        }                                                                                                          \
    } while (false)

class PrivateFuseMount {
public:
    enum class Mode { plain, slow, eio, block };

    struct File {
        // Any bytes but "/" and NUL, up to 255 of them.
        QByteArray name;
        // Bytes of content(size); ignored with `copyOf`.
        qint64 size = 0;
        Mode mode = Mode::plain;
        // eio: reads at or past it fail; block: they wait for release().
        qint64 limit = 0;
        // A file (its path's bytes) whose bytes are served instead, read
        // once as the file system starts: a real recording, say.
        QByteArray copyOf = {};
    };

    // Mounts the files on a fresh folder; see isMounted() and error().
    explicit PrivateFuseMount(const QList<File>& files) {
        if (const QString reason = privateFuseMountUnavailableReason(); !reason.isEmpty()) {
            m_error = reason;
            return;
        }
#ifdef IMPORT_TEST_FUSE
        m_mountPoint = m_folder.filePath(QStringLiteral("mount"));
        if (!m_folder.isValid() || !QDir().mkpath(m_mountPoint)) {
            m_error = QStringLiteral("cannot create the mount point");
            return;
        }
        QStringList arguments{m_mountPoint};
        for (const File& file : files)
            arguments.append(specOf(file));
        m_server.setProgram(QStringLiteral(IMPORT_TEST_FUSE));
        m_server.setArguments(arguments);
        // A test program that dies takes its file system with it.
        m_server.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_server.start();
        QByteArray output;
        while (!output.contains("mounted\n") && m_server.waitForReadyRead(kHangBoundMs))
            output += m_server.readAllStandardOutput();
        if (!output.contains("mounted\n")) {
            m_error = QStringLiteral("import_test_fuse did not mount: ") +
                      QString::fromLocal8Bit(m_server.readAllStandardError()).trimmed();
            stopServer();
            return;
        }
        m_mounted = true;
#else
        Q_UNUSED(files);
#endif
    }

    // Releases blocked reads and unmounts. A file still open then is a
    // test's fault: it is reported, and the mount detached all the same.
    ~PrivateFuseMount() {
        bool unmounted = false;
        if (m_mounted) {
            release();
            const QByteArray point = QFile::encodeName(m_mountPoint);
            unmounted = ::umount2(point.constData(), 0) == 0;
            if (!unmounted) {
                ADD_FAILURE() << "the import test file system is still in use at its unmount: "
                              << std::strerror(errno);
                ::umount2(point.constData(), MNT_DETACH);
            }
        }
        stopServer(unmounted);
    }
    PrivateFuseMount(const PrivateFuseMount&) = delete;
    PrivateFuseMount& operator=(const PrivateFuseMount&) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }
    QString mountPoint() const { return m_mountPoint; }
    // The served file's path, as the bytes a file call takes.
    QByteArray path(const QByteArray& name) const { return QFile::encodeName(m_mountPoint) + '/' + name; }

    // Reads waiting in block mode now; -1 when the status cannot be read.
    int blockedReads() const { return statusValue("blocked"); }
    // Reads of the served files answered or failed so far.
    int servedReads() const { return statusValue("reads"); }
    // Until `count` reads are waiting; false when they are not within the
    // hang bound.
    bool waitUntilBlocked(int count = 1) const {
        return spinUntil([&] { return blockedReads() >= count; });
    }
    // Every waiting read goes on, and no later one waits.
    bool release() const {
        const int control = ::open((QFile::encodeName(m_mountPoint) + "/.control").constData(), O_WRONLY | O_CLOEXEC);
        if (control < 0)
            return false;
        const bool written = ::write(control, "release\n", 8) == 8;
        ::close(control);
        return written;
    }

    // What every served file of `size` bytes holds, and its SHA-256 in hex.
    static QByteArray content(qint64 size) {
        QByteArray bytes(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(importTestFuseByte(static_cast<quint64>(i)));
        return bytes;
    }
    static QString sha256Hex(qint64 size) {
        return QString::fromLatin1(QCryptographicHash::hash(content(size), QCryptographicHash::Sha256).toHex());
    }

private:
    static QString specOf(const File& file) {
        const char* mode = file.mode == Mode::slow  ? "slow"
                           : file.mode == Mode::eio ? "eio"
                           : file.mode == Mode::block ? "block"
                                                      : "plain";
        // Joined, not arg()-ed: the percent-encoded parts hold "%".
        const QByteArray size = file.copyOf.isEmpty() ? QByteArray::number(file.size)
                                                      : '@' + file.copyOf.toPercentEncoding();
        return QString::fromLatin1(QByteArray(mode) + ':' + size + ':' + QByteArray::number(file.limit) + ':' +
                                   file.name.toPercentEncoding());
    }

    int statusValue(const QByteArray& key) const {
        const int status = ::open((QFile::encodeName(m_mountPoint) + "/.status").constData(), O_RDONLY | O_CLOEXEC);
        if (status < 0)
            return -1;
        char text[256] = {};
        const ssize_t length = ::read(status, text, sizeof text - 1);
        ::close(status);
        if (length <= 0)
            return -1;
        for (const QByteArray& line : QByteArray(text, length).split('\n'))
            if (line.startsWith(key + ' '))
                return line.mid(key.size() + 1).toInt();
        return -1;
    }

    void stopServer(bool unmounted = false) {
        if (m_server.state() == QProcess::NotRunning)
            return;
        // Unmounted, it ends by itself; else SIGTERM ends its loop.
        if (!m_server.waitForFinished(unmounted ? kHangBoundMs : 0))
            m_server.terminate();
        if (!m_server.waitForFinished(kHangBoundMs)) {
            m_server.kill();
            m_server.waitForFinished(kHangBoundMs);
        }
    }

    QTemporaryDir m_folder;
    QString m_mountPoint;
    QProcess m_server;
    bool m_mounted = false;
    QString m_error;
};
