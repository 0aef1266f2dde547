#pragma once

// What the tests of the real program's local API share: a private home with
// the API switched on and notes in its library, and the files the program
// publishes there.
#include "api/protocol/DiscoveryInfo.h"
#include "api/protocol/LocalApiPaths.h"
#include "support/TestFiles.h"
#include "support/AppProcess.h"
#include "support/IsolatedHome.h"
#include "support/PrivatePulseAudio.h"
#include "support/PulsePipeSource.h"
#include "support/SpinUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <stdexcept>

namespace LocalApiProgramHome {

inline const QString kListeningPrefix = QStringLiteral("[LocalAPI] Listening on ");

inline QString seededNoteId(int n) {
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QChar(u'0'));
}

// A note row as the library stores it; createdAt counts from 2001.
inline QByteArray noteRow(int n, const QString& text, bool deleted = false) {
    QJsonObject row{{QStringLiteral("id"), seededNoteId(n)},
                    {QStringLiteral("createdAt"), 800000000.0 + n * 60},
                    {QStringLiteral("timestamp"), QStringLiteral("2026-05-10 10:00")},
                    {QStringLiteral("text"), text}};
    if (deleted)
        row.insert(QStringLiteral("isDeleted"), true);
    return QJsonDocument(row).toJson(QJsonDocument::Compact);
}

inline void enableApi(const IsolatedHome& home) { home.writeSettings("[General]\nlocalAPIEnabled=true\n"); }

inline QString apiFolder(const IsolatedHome& home) { return home.runtimeDir() + QStringLiteral("/murmurscribe"); }
inline QString discoveryFile(const IsolatedHome& home) { return LocalAPI::discoveryFilePath(apiFolder(home)); }

inline std::optional<DiscoveryInfo> readDiscovery(const IsolatedHome& home) {
    QFile file(discoveryFile(home));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return DiscoveryInfo::decode(file.readAll());
}

inline void endProgram(AppProcess& app) {
    app.sendSignal(SIGTERM);
    ASSERT_TRUE(app.waitForExit());
}

// A private sound server whose default microphone is a pipe the test speaks
// into (and, with `withSpeakers`, whose default output is a null sink a
// meeting records), for a program started with environment(home).
struct PipeMicrophone {
    explicit PipeMicrophone(bool withSpeakers = false)
        : pulse(withSpeakers ? QStringList{QStringLiteral("module-null-sink sink_name=speakers")} : QStringList{}),
          microphone(pulse, {.name = QStringLiteral("voice"), .rate = 16'000}) {
        pulse.pactl({QStringLiteral("set-default-source"), QStringLiteral("voice")});
        if (withSpeakers)
            pulse.pactl({QStringLiteral("set-default-sink"), QStringLiteral("speakers")});
    }

    QProcessEnvironment environment(const QProcessEnvironment& base) const {
        QProcessEnvironment environment = base;
        environment.insert(QStringLiteral("PULSE_SERVER"), pulse.server());
        return environment;
    }

    // Waits until something records from the server.
    bool waitForRecordingStream() {
        return spinUntil([&] {
            return !pulse.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")})
                        .trimmed()
                        .isEmpty();
        });
    }

    PrivatePulseAudio pulse;
    PulsePipeSource microphone;
};

} // namespace LocalApiProgramHome
