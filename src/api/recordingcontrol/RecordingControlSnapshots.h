#pragma once

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

// The app's own recording (not a meeting) as seen at one moment.
struct AppRecordingSnapshot {
    enum class Kind { recording, voiceTyping };

    Kind kind = Kind::recording;
    // Wall-clock start of the recording.
    std::optional<QDateTime> startedAt;
    // Seconds it has been recording.
    std::optional<double> duration;
    bool isPaused = false;

    bool operator==(const AppRecordingSnapshot&) const = default;
};

// The meeting session as seen at one moment. Only the recording phase has an
// app name, a start and a duration.
struct MeetingSnapshot {
    enum class Phase { idle, starting, recording, finishing };

    Phase phase = Phase::idle;
    std::optional<QString> appName;
    std::optional<QDateTime> startedAt;
    std::optional<double> duration;
    // The meeting's note in the library, once it has one.
    std::optional<QUuid> noteID;

    bool operator==(const MeetingSnapshot&) const = default;

    // Phase idle, every other field empty.
    static MeetingSnapshot idle() { return {}; }
};

// The backend's two snapshots, read together on the GUI thread. `app` is
// empty while the app records nothing.
struct RecordingControlStatus {
    std::optional<AppRecordingSnapshot> app;
    MeetingSnapshot meeting;

    bool operator==(const RecordingControlStatus&) const = default;
};
