#pragma once

#include "core/Clock.h"
#include "library/record/Message.h"
#include "library/record/MessageCommit.h"
#include "library/status/TranscriptionStatusRules.h"
#include "platform/settings/SettingsStore.h"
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

// A listed note that `match` takes, looked for from both ends of the list
// inwards: the notes being worked on lie there (the library's newest at the
// front as it was read, the notes made since at the back), and a look from
// one end reads every note of a few hundred thousand, each in memory of its
// own, for a note just made at the other. Null when none matches.
template <typename Match>
std::shared_ptr<Message> listedNoteFromEitherEnd(const QList<std::shared_ptr<Message>>& messages, Match&& match) {
    qsizetype front = 0;
    qsizetype back = messages.size() - 1;
    while (front <= back) {
        if (match(*messages[front]))
            return messages[front];
        if (back != front && match(*messages[back]))
            return messages[back];
        ++front;
        --back;
    }
    return nullptr;
}

// The listed note with the id that is not in the Recycle Bin (ids are
// unique in the list).
inline std::shared_ptr<Message> liveMessageWithID(const QList<std::shared_ptr<Message>>& messages, const QUuid& id) {
    return listedNoteFromEitherEnd(messages,
                                   [&id](const Message& note) { return note.id() == id && !note.isDeleted(); });
}

// A text as a commit takes it: none when it is empty.
inline std::optional<QString> nonEmptyText(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}
