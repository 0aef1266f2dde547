/*
 * Collects what voice typing reports about its sessions, for a test to compare afterwards. Stages
 * and session ends share one list, so their order relative to each other is kept; session starts
 * and readiness measurements have lists of their own, and how they fell between the stages is not
 * recorded. Nothing reported here changes the answer of storedEvents().
 */
#pragma once

#include "audio/recorder/AUHALReadiness.h"
#include "voicetyping/VoiceTypingDiagnostics.h"

#include <QList>
#include <QStringList>

#include <utility>

// Keeps every stage and session end it was given, in order, and apart from
// them the sessions opened and the readiness measurements; storedEvents()
// answers what the test put into `stored`.
class FakeVoiceTypingDiagnostics final : public VoiceTypingDiagnostics {
public:
    // Hides the base class's Event within this class, which is why the stored ones are written
    // VoiceTypingDiagnostics::Event.
    struct Event {
        QUuid sessionID;
        VoiceTypingStage stage = VoiceTypingStage::record;
        QString outcome;
        std::optional<QString> errorCode;
        // Empty when the caller gave no time, and for a session end, which carries none.
        std::optional<double> at;
        // Tells an entry of finishSession() from one of recordStage().
        bool finished = false;
        // Compares every field, so an expected entry must match in its time and its finished flag
        // too.
        bool operator==(const Event&) const = default;
    };

    void beginSession(const SessionStart& start) override { begun.append(start); }
    void recordAudioReadiness(const QUuid& sessionID, const VoiceTypingAudioReadinessMetrics& metrics) override {
        readiness.append({sessionID, metrics});
    }
    const QList<VoiceTypingDiagnostics::Event>& storedEvents() const override { return stored; }

    void recordStage(const QUuid& sessionID, VoiceTypingStage stage, const QString& outcome,
                     const std::optional<QString>& errorCode, std::optional<double> at) override {
        events.append(Event{sessionID, stage, outcome, errorCode, at, false});
    }
    void finishSession(const QUuid& sessionID, VoiceTypingStage stage, const QString& outcome,
                       const std::optional<QString>& errorCode) override {
        events.append(Event{sessionID, stage, outcome, errorCode, std::nullopt, true});
    }

    // The stages recorded for a session, in order, as "stage:outcome[:code]".
    QStringList stages(const QUuid& session) const {
        // Session ends are listed as well and look like stages; only `events` tells them apart. An
        // outcome "failed" with the code "timeout" gives a line ending in ":failed:timeout".
        QStringList lines;
        for (const Event& event : events) {
            if (event.sessionID != session)
                continue;
            QString line = voiceTypingStageRawText(event.stage) + u':' + event.outcome;
            if (event.errorCode)
                line += u':' + *event.errorCode;
            lines.append(line);
        }
        return lines;
    }

    QList<Event> events;
    QList<SessionStart> begun;
    QList<std::pair<QUuid, VoiceTypingAudioReadinessMetrics>> readiness;
    QList<VoiceTypingDiagnostics::Event> stored;
};
