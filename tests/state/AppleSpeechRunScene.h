#pragma once

#include "StateHarness.h"
#include "StateSystemSpeech.h"
#include "state/LiveSessionRecords.h"
#include "library/receipts/ASRRouteReceipt.h"
#include "library/record/Message.h"
#include "support/TempDir.h"

#include "fakes/voicetyping/FakeVoiceTypingStreamingTextInserter.h"
#include "state/voicetyping/VoiceTypingState.h"

#include <QFile>
#include <QUrl>

#include <memory>

// A note being transcribed by the system speech backend over FakeSystemSpeech:
// en_US supported (installed unless the test says otherwise), the note's audio
// on disk, its route receipt written as the route decision leaves it, the
// file's length 2 s and background saves answered at once.
struct AppleSpeechRunScene {
    explicit AppleSpeechRunScene(StateHarness& harness, MessageSourceType source = MessageSourceType::recorded,
                                 bool installed = true)
        : harness(harness), speech(harness) {
        speech.offer({QStringLiteral("en_US")}, installed ? QStringList{QStringLiteral("en_US")} : QStringList{});
        harness.settings.seed(QStringLiteral("activeASRBackend"), QStringLiteral("appleSpeechTranscriber"));
        harness.virevidRuns.probeAnswer = std::optional<double>(2.0);
        harness.messageIndex.backgroundSaveResult = true;
        audio = QUrl::fromLocalFile(folder.file(QStringLiteral("note.wav")));
        QFile file(audio.toLocalFile());
        if (file.open(QIODevice::WriteOnly))
            file.write("audio");
        note = makeNote(source);
        state = std::make_unique<VirevidState>(speech.services(), true);
        state->setStatusBarController(harness.statusBar.create());
        state->setSelectedLanguageCode(QStringLiteral("en"));
        state->setMessages({note});
        state->setCurrentTranscribingMessage(note);
        state->setCanTranscribe(true);
    }

    std::shared_ptr<Message> makeNote(MessageSourceType source) const {
        auto made = std::make_shared<Message>(QUuid::createUuid(), QStringLiteral("t"), 1.0, source, std::nullopt);
        made->setText(QStringLiteral("Transcribing..."));
        made->setAudioFileURLString(audio.toString());
        made->setAsrRouteReceipt(ASRRouteReceipt::atDispatch(1.0, QStringLiteral("appleSpeechTranscriber"),
                                                             QStringLiteral("apple-speechtranscriber"),
                                                             QStringLiteral("en"), QStringLiteral("en_US"), true));
        return made;
    }

    // A live dictation streamed to the analyser, the note's own or another's;
    // its inserter is returned for scripting.
    std::shared_ptr<FakeVoiceTypingStreamingTextInserter> startLiveDictation(bool forThisNote,
                                                                             QString typed = QString()) {
        auto inserter = std::make_shared<FakeVoiceTypingStreamingTextInserter>();
        inserter->displayed = std::move(typed);
        live = std::make_shared<AppleSpeechLiveVoiceTypingState>();
        live->sessionID = QUuid::createUuid();
        live->inserter = inserter;
        live->language = TranscriptionLanguage::english;
        live->resolvedLocale = QStringLiteral("en_US");
        state->voiceTyping().appleSpeechLiveVoiceTypingState = live;
        state->voiceTyping().appleSpeechLiveInserterBySession.insert(live->sessionID, inserter);
        if (forThisNote)
            state->voiceTyping().voiceTypingSessionByMessageID.insert(note->id(), live->sessionID);
        return inserter;
    }

    const ASRRouteReceipt& receipt() const { return *note->asrRouteReceipt(); }

    // The stages recorded for a session, in order, as "stage:outcome[:code]".
    QStringList stages(const QUuid& session) const { return harness.voiceTypingDiagnostics.stages(session); }

    StateHarness& harness;
    FakeSystemSpeech speech;
    TempDir folder;
    QUrl audio;
    std::shared_ptr<Message> note;
    std::shared_ptr<AppleSpeechLiveVoiceTypingState> live;
    std::unique_ptr<VirevidState> state;
};
