#pragma once

#include "voicetyping/VoiceTypingDiagnostics.h"

#include <QList>
#include <QStringList>

// Keeps every stage and session end it was given, in order.
class FakeVoiceTypingDiagnostics final : public VoiceTypingDiagnostics {
public:
    struct Event {
        QUuid sessionID;
        VoiceTypingStage stage = VoiceTypingStage::record;
        QString outcome;
        std::optional<QString> errorCode;
        std::optional<double> at;
        bool finished = false;
        bool operator==(const Event&) const = default;
    };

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
};
