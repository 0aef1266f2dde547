#pragma once

#include "library/record/Message.h"
#include "state/VirevidState.h"
#include "state/VirevidStateRecords.h"
#include "state/textservices/TranscriptTranslation.h"
#include "state/textservices/TranslationSessionTask.h"

#include "ScriptedTranslation.h"
#include "audio/PowerTestSupport.h"
#include "state/StateHarness.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

#include <memory>
#include <optional>

// Notes, a scene and readers the translation tests share: the state with the
// translation and its task over the scripted service or a given one, its
// notes in memory, time on the harness's fake clock.
namespace translation_scene {

using namespace Qt::Literals::StringLiterals;

inline const QString kThreeParagraphs = u"The meeting starts at noon.\n\nWe talk about the plan.\n\nThen we go home."_s;
inline const QString kOldTranslation = u"[\"antes\"]"_s;

inline std::shared_ptr<Message> translationNote(const QString& text = kThreeParagraphs) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-01-05 10:00"_s, 1'767'607'200.0,
                                          MessageSourceType::recorded, std::nullopt);
    note->setText(text);
    return note;
}

inline QString paragraphs(int count) {
    QStringList parts;
    for (int i = 0; i < count; ++i)
        parts.append(u"Paragraph number %1 of the talk."_s.arg(i));
    return parts.join(u"\n\n"_s);
}

inline std::optional<QStringList> storedArray(const Message& note) {
    if (!note.translatedText())
        return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(note.translatedText()->toUtf8());
    if (!document.isArray())
        return std::nullopt;
    QStringList strings;
    for (const QJsonValue& value : document.array())
        strings.append(value.toString());
    return strings;
}

// The state with the translation, its task and a scripted service, over
// notes held in memory; time is the harness's fake clock.
struct TranslationScene {
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    ScriptedTranslationFramework framework;
    QPointer<TranscriptTranslation> translation;

    // Over the scripted service, or over `service` when one is given.
    explicit TranslationScene(QList<std::shared_ptr<Message>> notes = {translationNote()},
                              TranslationFramework* service = nullptr) {
        setLibrary(*state, std::move(notes));
        // The translation's save is awaited; it answers at once unless a test holds it.
        harness.messageIndex.backgroundSaveResult = true;
        TranslationFramework& used = service ? *service : framework;
        translation = new TranscriptTranslation(*state, used, AwakeClock{harness.clock, harness.clock});
        new TranslationSessionTask(*state, *translation, used);
        // The translation exists here, so notes offer it.
        state->textServices().translateWithSavedTarget = [this](std::shared_ptr<Message> note) {
            return static_cast<int>(translation->translateWithSavedTarget(*note));
        };
        state->textServices().translationPreferredLanguages = [] { return QStringList{u"en-US"_s}; };
    }
    Message& note(int index = 0) { return *state->messages()[index]; }
    TextServicesState& slice() { return state->textServices(); }
    bool start(const std::optional<QString>& target = u"es"_s, int index = 0) {
        return translation->startTranscriptTranslation(note(index).id(), target);
    }
    void passAwake(double seconds) {
        harness.clock.advance(seconds);
        runPostedSteps();
    }
    std::shared_ptr<ScriptedTranslationSession> lastSession() {
        return framework.sessions.isEmpty() ? nullptr : framework.sessions.last();
    }
    bool idle() {
        return !state->isTranslating() && !state->pendingTranslationMessageId() && !slice().activeTranslationAttempt;
    }
    std::optional<TranslationFailureKind> failure(int index = 0) {
        return slice().effectiveTranslationFailure(note(index));
    }
};


} // namespace translation_scene
