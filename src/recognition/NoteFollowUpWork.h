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
    // The translation of the note's transcript from `batchStart`, into the
    // target (none: the configured one); the service decides whether it can.
    virtual void startTranscriptTranslation(const QUuid& messageID, int batchStart,
                                            const std::optional<QString>& targetLanguage) = 0;
};

// The titles go to the app-wide state, which exists only after the services
// that hold this; the composition root sets the target once the state is
// made. Until then, and always for translation, nothing is started.
class ForwardingNoteFollowUpWork final : public NoteFollowUpWork {
public:
    void setTitleTarget(std::function<void(const QUuid&)> target) { m_titleTarget = std::move(target); }
    void generateAutoTitleIfEnabled(const QUuid& messageID) override {
        if (m_titleTarget)
            m_titleTarget(messageID);
    }
    void startTranscriptTranslation(const QUuid&, int, const std::optional<QString>&) override {}

private:
    std::function<void(const QUuid&)> m_titleTarget;
};
