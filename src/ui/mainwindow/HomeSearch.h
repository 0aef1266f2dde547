#pragma once

#include "library/status/MessageStatusFields.h"
#include "text/SearchTextQuery.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

class Message;

// Whether a note of the home list matches a search: by its text when it has
// a finished, normal transcript (not a status placeholder), or by its title.
// Failed notes, notes that found no speech and placeholders are therefore
// found only through their titles.
bool homeSearchMatches(const Message& note, const SearchTextQuery& query);

// What the search reads of one note, copied on the thread that owns the
// notes, so that the search can run on another while they change.
struct HomeSearchEntry {
    QUuid id;
    MessageStatusFields fields;
    std::optional<QString> title;
};
bool homeSearchMatches(const HomeSearchEntry& note, const SearchTextQuery& query);
std::vector<HomeSearchEntry> homeSearchEntries(const QList<std::shared_ptr<Message>>& notes);

// One run of the search over the notes of the current filter: the query, the
// matching ids (walking the notes from the last to the first, so in their
// reverse order), and the answer for every note it went over. No query for an empty text, which shows every note.
struct HomeSearchRun {
    std::optional<SearchTextQuery> query;
    QList<QUuid> results;
    QHash<QUuid, bool> answers;
};
HomeSearchRun runHomeSearch(const QList<std::shared_ptr<Message>>& notes, const QString& text);
// The same over copied notes; any thread.
HomeSearchRun runHomeSearch(const std::vector<HomeSearchEntry>& notes, const QString& text);
