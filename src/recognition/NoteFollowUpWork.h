#pragma once

#include <QString>
#include <QUuid>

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

class NullNoteFollowUpWork final : public NoteFollowUpWork {
public:
    void generateAutoTitleIfEnabled(const QUuid&) override {}
    void startTranscriptTranslation(const QUuid&, int, const std::optional<QString>&) override {}
};
