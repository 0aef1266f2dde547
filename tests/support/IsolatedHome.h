#pragma once

#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

#include <stdexcept>

// A home of the test's own for the real program: settings, state, runtime
// sockets, autostart entries and the library never reach the developer's
// folders, and parallel tests never meet each other.
struct IsolatedHome {
    TempDir home;

    IsolatedHome() {
        QDir().mkpath(runtimeDir());
        QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // Without `busAddress` the session bus points at nothing, as in a plain
    // X session or a container.
    QProcessEnvironment environment(const QString& busAddress = {}) const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.file(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.file(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.file(QStringLiteral("cache")));
        env.insert(QStringLiteral("XDG_STATE_HOME"), home.file(QStringLiteral("state")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeDir());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_QUICK_BACKEND"), QStringLiteral("software"));
        env.remove(QStringLiteral("XCTestConfigurationFilePath"));
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                   busAddress.isEmpty() ? QStringLiteral("unix:path=/nonexistent/murmurscribe-test-bus") : busAddress);
        return env;
    }

    // The same for the program on an X server of the test's own, as a
    // desktop session starts it: Qt on xcb, no Wayland display and no
    // accessibility bus of the developer's.
    QProcessEnvironment desktopEnvironment(const QString& display, const QString& busAddress = {}) const {
        QProcessEnvironment env = environment(busAddress);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display);
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        return env;
    }

    QString runtimeDir() const { return home.file(QStringLiteral("runtime")); }
    QString settingsFile() const { return home.file(QStringLiteral("config/Murmurscribe/Murmurscribe.conf")); }
    QString libraryFolder() const { return home.file(QStringLiteral("Documents/Murmurscribe")); }
    QString indexFile() const { return libraryFolder() + QStringLiteral("/messages.json"); }

    // Writes the settings file as a user (or a damaged disk) left it.
    void writeSettings(const QByteArray& content) const {
        QDir().mkpath(home.file(QStringLiteral("config/Murmurscribe")));
        QFile file(settingsFile());
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            throw std::runtime_error("cannot write the settings file");
    }
};
