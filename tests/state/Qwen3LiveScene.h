#pragma once

// A Qwen3-ASR dictation typed live over the Qwen3 run scene: the note of a
// voice-typing session, a live session started on the real engine object
// (its final text scripted on the model library), and a fake inserter
// standing for the text typed into the target application.
#include "Qwen3RunScene.h"

#include "state/LiveSessionRecords.h"
#include "fakes/voicetyping/FakeVoiceTypingStreamingTextInserter.h"
#include "recognition/qwen3/Qwen3ASR17BLiveSession.h"
#include "voicetyping/VoiceTypingDiagnostics.h"
#include "state/engines/EngineRunsState.h"
#include "state/voicetyping/VoiceTypingState.h"

namespace qwen3_live {

using namespace Qt::Literals::StringLiterals;

class Qwen3LiveScene : public qwen3_run::Qwen3RunScene {
protected:
    // A dictation note being transcribed, 2 s of tone.
    std::shared_ptr<Message> startDictationNote() {
        return startNote([](const QString& path) { return qwen3_run::makeToneSeconds(path, 2.0); }, true,
                         MessageSourceType::fnQuick);
    }

    // The live dictation that typed `typed` so far; it is the note's own
    // when `forThisNote`, else a dictation running beside it.
    std::shared_ptr<FakeVoiceTypingStreamingTextInserter> startLiveDictation(
        const std::shared_ptr<Message>& note, bool forThisNote, QString typed,
        TranscriptionLanguage language = TranscriptionLanguage::automatic) {
        auto inserter = std::make_shared<FakeVoiceTypingStreamingTextInserter>();
        inserter->displayed = std::move(typed);
        live = std::make_shared<Qwen3ASR17BLiveVoiceTypingState>();
        live->sessionID = QUuid::createUuid();
        live->liveSession = engine->startLiveSession();
        live->inserter = inserter;
        live->language = language;
        state->voiceTyping().qwen3ASR17BLiveVoiceTypingState = live;
        state->voiceTyping().qwen3ASR17BLiveInserterBySession.insert(live->sessionID, inserter);
        if (forThisNote)
            state->voiceTyping().voiceTypingSessionByMessageID.insert(note->id(), live->sessionID);
        return inserter;
    }

    bool finalize() { return runTask(state->engineRuns().finalizeQwen3LiveVoiceTyping(audioURL(), engine), std::chrono::seconds(60)); }

    // The stages recorded for a session, in order, as "stage:outcome[:code]".
    QStringList stages(const QUuid& session) const { return harness.voiceTypingDiagnostics.stages(session); }
    QStringList stagesNamed(const QUuid& session, const QString& stage) const {
        QStringList lines = stages(session);
        lines.removeIf([&stage](const QString& line) { return !line.startsWith(stage + u':'); });
        return lines;
    }

    std::optional<VoiceTypingLiveInsertionDisposition> disposition(const QUuid& session) const {
        const auto found = state->voiceTyping().qwen3ASR17BLiveInsertionDispositionBySession.constFind(session);
        if (found == state->voiceTyping().qwen3ASR17BLiveInsertionDispositionBySession.cend())
            return std::nullopt;
        return *found;
    }

    std::shared_ptr<Qwen3ASR17BLiveVoiceTypingState> live;
};

} // namespace qwen3_live
