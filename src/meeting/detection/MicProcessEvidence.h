#pragma once

#include <QSet>
#include <QString>

#include <optional>

// Which watched meeting hosts hold the microphone right now, as one evidence
// capture saw it. Values; any thread.

// One audio client as the sound server lists it.
struct AudioProcessRecord {
    // -1 when it was not read.
    qint32 pid = -1;
    // None when not read, missing or empty.
    std::optional<QString> bundleID;
    // None when it could not be read.
    std::optional<bool> isRunningInput;
    bool operator==(const AudioProcessRecord&) const = default;
};

struct MicProcessSnapshot {
    // Watched hosts with at least one process running input attributed to them.
    QSet<QString> hostsRunningInput;
    // False when no input device runs, so nothing was listed.
    bool enumerated = false;
    bool operator==(const MicProcessSnapshot&) const = default;
};

struct MicProcessEvidence {
    enum class Kind {
        available,
        // The capture was not asked for microphone processes.
        notRequested,
        // The process list could not be read, was empty, or no process told
        // whether it runs input.
        unavailable,
        // An input device runs but no listed process says it runs input.
        deviceBusyNoInputProcess,
    };
    Kind kind = Kind::notRequested;
    // Only for `available`.
    MicProcessSnapshot snapshot;
    bool operator==(const MicProcessEvidence&) const = default;

    static MicProcessEvidence available(MicProcessSnapshot snapshot) { return {Kind::available, std::move(snapshot)}; }
    static MicProcessEvidence notRequested() { return {Kind::notRequested, {}}; }
    static MicProcessEvidence unavailable() { return {Kind::unavailable, {}}; }
    static MicProcessEvidence deviceBusyNoInputProcess() { return {Kind::deviceBusyNoInputProcess, {}}; }
};
