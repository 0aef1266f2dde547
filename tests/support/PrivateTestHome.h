#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <unistd.h>

// A home of the test process's own, made by the test main before anything
// reads the environment: HOME and the XDG folders point into a fresh folder
// beside the test program in the build tree, and XDG_RUNTIME_DIR into a
// fresh folder of mode 0700 in the system's temporary folder (socket paths
// stay short); both are removed at the end. Nothing then reads or writes the
// caller's folders, wherever their HOME lies, and parallel test processes
// never share a settings file, a cache or a socket. The home lies outside
// the temporary folders, which the library refuses to live in. The child
// processes a test starts inherit it. A process that ends in exit() with
// the home still in main's frame (a death test's child, which runs main
// again) removes both as well; a forked child never removes its parent's.
class PrivateTestHome {
public:
    PrivateTestHome()
        : m_owner(::getpid()),
          m_home(homesFolder() + QStringLiteral("/XXXXXX")),
          m_runtime(QDir::tempPath() + QStringLiteral("/murmur-runtime-XXXXXX")) {
        if (!m_home.isValid() || !m_runtime.isValid()) {
            std::fprintf(stderr, "cannot create the test's private home\n");
            std::exit(1);
        }
        point("HOME", m_home.path());
        point("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral(".config")));
        point("XDG_DATA_HOME", m_home.filePath(QStringLiteral(".local/share")));
        point("XDG_STATE_HOME", m_home.filePath(QStringLiteral(".local/state")));
        point("XDG_CACHE_HOME", m_home.filePath(QStringLiteral(".cache")));
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        point("XDG_RUNTIME_DIR", m_runtime.path());
        // The list is made before the handler is registered, so that it is
        // still there when the handler runs.
        liveHomes().push_back(this);
        static const bool removedAtExit = std::atexit(removeLiveHomes) == 0;
        (void)removedAtExit;
    }
    ~PrivateTestHome() { std::erase(liveHomes(), this); }
    PrivateTestHome(const PrivateTestHome&) = delete;
    PrivateTestHome& operator=(const PrivateTestHome&) = delete;

private:
    static std::vector<PrivateTestHome*>& liveHomes() {
        static std::vector<PrivateTestHome*> homes;
        return homes;
    }
    // exit() skips the destructors of main's objects, so it would leave
    // the folders behind.
    static void removeLiveHomes() {
        for (PrivateTestHome* home : liveHomes()) {
            if (home->m_owner != ::getpid())
                continue;
            home->m_runtime.remove();
            home->m_home.remove();
        }
    }

    static QString homesFolder() {
        const QString folder =
            QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).path() + QStringLiteral("/test-homes");
        QDir().mkpath(folder);
        return folder;
    }
    static void point(const char* variable, const QString& path) {
        QDir().mkpath(path);
        qputenv(variable, QFile::encodeName(path));
    }

    pid_t m_owner;
    QTemporaryDir m_home;
    QTemporaryDir m_runtime;
};
