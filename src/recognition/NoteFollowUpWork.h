#pragma once

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

// The work a committed transcript starts: its title and its translation.
// GUI thread; each call only starts the work.
class NoteFollowUpWork {
public:
    virtual ~NoteFollowUpWork() = default;
    // A title from the local language model, when automatic titles are on,
    // a model is active and the title was not edited by hand.
    virtual void generateAutoTitleIfEnabled(const QUuid& messageID) = 0;
    // The translation of the note's transcript into the target (none: the
    // saved one); the translation decides whether it can start.
    virtual void startTranscriptTranslation(const QUuid& messageID, const std::optional<QString>& targetLanguage) = 0;
};

// The titles and translations go to the app-wide state, which exists only
// after the services that hold this; the composition root sets the targets
// once the state is made (the translation's only where translation exists).
// Until then nothing is started.
class ForwardingNoteFollowUpWork final : public NoteFollowUpWork {
public:
    void setTitleTarget(std::function<void(const QUuid&)> target) { m_titleTarget = std::move(target); }
    void generateAutoTitleIfEnabled(const QUuid& messageID) override {
        if (m_titleTarget)
            m_titleTarget(messageID);
    }
    void setTranslationTarget(std::function<void(const QUuid&, const std::optional<QString>&)> target) {
        m_translationTarget = std::move(target);
    }
    void startTranscriptTranslation(const QUuid& messageID, const std::optional<QString>& targetLanguage) override {
        if (m_translationTarget)
            m_translationTarget(messageID, targetLanguage);
    }

private:
    std::function<void(const QUuid&)> m_titleTarget;
    std::function<void(const QUuid&, const std::optional<QString>&)> m_translationTarget;
};
