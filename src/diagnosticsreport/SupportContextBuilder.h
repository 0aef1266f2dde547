#pragma once

#include "diagnosticsreport/ProgramVersion.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class AccessibilityTrust;
class Clock;
class MicrophoneAuthorization;
class SettingsStore;
class VoiceTypingDiagnostics;

// The support context block (key=value lines a user pastes into a support
// request) and the privacy-safe head of the diagnostics report with the
// Voice Typing events. Every line is a fixed word, a count, a code or a
// program identifier; the texts of other subsystems come in through
// `Sources` already made privacy-safe by their owners. GUI thread.
class SupportContextBuilder {
public:
    struct Sources {
        // The breadcrumbs (a stale persist failure is removed while the
        // block is built), the input preference and the paste target.
        SettingsStore& settings;
        const Clock& clock;
        ProgramVersion version;
        // The operating system's name and version, the kernel's machine
        // name ("x86_64") and the current locale's name ("de_CH").
        QString operatingSystem;
        QString machine;
        QString locale;
        const MicrophoneAuthorization& microphone;
        AccessibilityTrust& accessibility;
        const VoiceTypingDiagnostics& voiceTyping;
        // The backend in use ("activeASRBackend" as read with its default)
        // and the Virevid model's file stem; none where there is none.
        std::function<std::optional<QString>()> activeBackend;
        std::function<std::optional<QString>()> selectedVirevidModel;
        // "virevid_encoder=…", "system_audio=…", and "input_device=…" for
        // the stored preference of the built-in microphone.
        std::function<QString()> virevidEncoderLine;
        std::function<QString()> screenRecordingLine;
        std::function<QString(bool preferBuiltIn)> inputDeviceLine;
        // The report's storage and model lines, each one line, and the lines
        // on what the engines compute on.
        std::function<QString()> historyIndexWriteSummary;
        std::function<QString()> historyIndexSnapshotCacheSummary;
        std::function<QString()> modelStorageFreeSpace;
        std::function<QString()> libraryFreeSpace;
        std::function<QString()> virevidModelFiles;
        std::function<QString()> virevidModelLoad;
        std::function<QString()> speakerModel;
        std::function<QStringList()> computeLines;
        // How the speaker model line names the model.
        QString speakerModelName = QStringLiteral("Nemotron 3");
    };

    explicit SupportContextBuilder(Sources sources);

    // The block for `entryName` ("settings-feedback", "sidebar-feedback",
    // "diagnostics-copy", "diagnostics-export"): one line per row, two for
    // the imports when a persist failure is shown, without a final line
    // feed.
    QString buildSupportContext(const QString& entryName) const;
    // The report's head: program, system, storage and model lines, then the
    // Voice Typing events, oldest first, or "(none)"; ends with a line feed.
    QString privacySafeReportBody() const;

    // "not-determined", "denied" or "granted" for the microphone, "granted"
    // or "denied" for accessibility.
    QString permissionsLine() const;
    // "model=" + the backend, "model=virevid-" + the Virevid model for
    // "virevid"; "unknown" for what is not stored.
    QString modelLine() const;

private:
    Sources m_sources;
};
