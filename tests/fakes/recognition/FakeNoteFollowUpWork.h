/*
 * Keeps every request in call order in public lists and starts no work, so a test can compare them
 * afterwards.
 */
#pragma once

#include "recognition/NoteFollowUpWork.h"

#include <QList>

// Records the titles and translations asked for.
class FakeNoteFollowUpWork final : public NoteFollowUpWork {
public:
    struct Translation {
        QUuid messageID;
        // Stored as given, so a request without a language stays distinct from one naming it.
        std::optional<QString> targetLanguage;
        bool operator==(const Translation&) const = default;
    };

    void generateAutoTitleIfEnabled(const QUuid& messageID) override { titles.append(messageID); }
    void startTranscriptTranslation(const QUuid& messageID, const std::optional<QString>& targetLanguage) override {
        translations.append({messageID, targetLanguage});
    }

    QList<QUuid> titles;
    QList<Translation> translations;
};
