#pragma once

#include "core/Clock.h"
#include "library/record/Message.h"
#include "library/record/MessageCommit.h"
#include "library/status/TranscriptionStatusRules.h"
#include "state/library/FirstNoteWithID.h"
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

// A text as a commit takes it: none when it is empty.
inline std::optional<QString> nonEmptyText(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}
