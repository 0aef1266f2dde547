#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <utility>
#include <vector>

// Points the process at a test's own home and sound server while it lives:
// HOME and PULSE_SERVER are set, the XDG base folders unset so that every
// folder follows the home; all are put back afterwards.
class PrivateHomeEnvironment {
public:
    PrivateHomeEnvironment(const QString& home, const QString& pulseServer) {
        for (const char* name : kNames)
            m_saved.emplace_back(name, qgetenv(name));
        qputenv("HOME", home.toUtf8());
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME"})
            qunsetenv(name);
        qputenv("PULSE_SERVER", pulseServer.toUtf8());
    }
    ~PrivateHomeEnvironment() {
        for (const auto& [name, value] : m_saved) {
            if (value.isNull())
                qunsetenv(name);
            else
                qputenv(name, value);
        }
    }
    PrivateHomeEnvironment(const PrivateHomeEnvironment&) = delete;
    PrivateHomeEnvironment& operator=(const PrivateHomeEnvironment&) = delete;

private:
    static constexpr const char* kNames[] = {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                                             "XDG_CACHE_HOME", "PULSE_SERVER"};
    std::vector<std::pair<const char*, QByteArray>> m_saved;
};
