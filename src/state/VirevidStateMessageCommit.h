#pragma once

#include "core/Clock.h"
#include "library/record/Message.h"
#include "library/record/MessageCommit.h"
#include "library/status/TranscriptionStatusRules.h"
#include "platform/settings/SettingsStore.h"
#include "state/library/FirstNoteWithID.h"
#include "text/VocabularyReplacementRules.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>

// What the outcome handlers of the state share: the commit of a result or a
// failure into a note with the user's saved replacement rules, the note
// a run may still write into, and a timestamped text as the commit takes it.
// GUI thread.
inline MessageCommit stateMessageCommit(const Clock& clock, const SettingsStore& settings) {
    return MessageCommit(clock, TranscriptionStatusRules::shared(),
                         [&settings] { return loadVocabularyReplacementRules(settings); });
}

// The notes with one more after every other, in a list just large enough.
// The state's list is shared with its caches, so each new note copies it, and
// the room a copy grows by for the next is never used: three quarters of a
// few megabytes at a few hundred thousand notes, twice over with the sorted
// list.
inline QList<std::shared_ptr<Message>> withNoteAppended(const QList<std::shared_ptr<Message>>& notes,
                                                        std::shared_ptr<Message> note) {
    QList<std::shared_ptr<Message>> appended;
    appended.reserve(notes.size() + 1);
    appended.append(notes);
    appended.append(std::move(note));
    return appended;
}

// A text as a commit takes it: none when it is empty.
inline std::optional<QString> nonEmptyText(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}
