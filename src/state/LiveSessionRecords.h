#pragma once

#include "state/VirevidStateRecords.h"
#include "meeting/MeetingChunkTranscriptionOutcome.h"
#include "meeting/store/MeetingTimedWord.h"
#include "recognition/applespeech/AppleSpeechMeetingStreamHandle.h"
#include "text/TranscriptionLanguage.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

class Qwen3ASR17BLiveSession;
class VoiceTypingStreamingTextInserter;

// Records that live dictation and meeting flows leave on the app-wide state
// or hand from one flow to another. GUI thread, except where noted.

// The first-stage diagnostics of a live dictation, each recorded at most once
// per session however many results arrive.
enum class LiveVoiceTypingStage { firstPartialReady, firstConfirmedReady, firstTextInserted };

// "first_partial_ready", "first_confirmed_ready", "first_text_inserted".
QString liveVoiceTypingStageRawText(LiveVoiceTypingStage stage);

struct LiveVoiceTypingStageFlags {
    bool firstPartialRecorded = false;
    bool firstConfirmedRecorded = false;
    bool firstTextInsertedRecorded = false;
    bool operator==(const LiveVoiceTypingStageFlags&) const = default;

    // True exactly once per stage: the caller records the stage then.
    bool claim(LiveVoiceTypingStage stage);
};

// A live dictation streamed to the Qwen3-ASR model.
struct Qwen3ASR17BLiveVoiceTypingState : LiveVoiceTypingStageFlags {
    QUuid sessionID;
    std::shared_ptr<Qwen3ASR17BLiveSession> liveSession;
    std::shared_ptr<VoiceTypingStreamingTextInserter> inserter;
    TranscriptionLanguage language = TranscriptionLanguage::automatic;
    // Chinese text is written in Traditional script.
    bool isSystemTraditionalChinese = false;
};

// A live dictation streamed to the system speech analyser.
struct AppleSpeechLiveVoiceTypingState : LiveVoiceTypingStageFlags {
    QUuid sessionID;
    std::shared_ptr<VoiceTypingStreamingTextInserter> inserter;
    TranscriptionLanguage language = TranscriptionLanguage::automatic;
    bool isSystemTraditionalChinese = false;
    QString resolvedLocale;
    // Started although the locale's assets were not confirmed as installed.
    bool startedOnStatusBypass = false;
    AppleSpeechAssetState statusAtStart = AppleSpeechAssetState::unknown;
};
