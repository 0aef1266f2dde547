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

// The copies above, kept from one search to the next: a note is copied again
// only once one of its stored fields was assigned, which its persistence
// generation counts, so a keystroke over a long list walks the notes instead
// of copying each. The copies are shared, never changed, with the threads
// that search them. The thread that owns the notes.
class HomeSearchEntryCache {
public:
    std::shared_ptr<const std::vector<HomeSearchEntry>> entries(const QList<std::shared_ptr<Message>>& notes);
    // Lets the notes and their copies go (the search closed).
    void clear();

private:
    struct Source {
        // Held, so that a note at the same address is the same note.
        std::shared_ptr<const Message> note;
        quint64 generation = 0;
    };
    std::vector<Source> m_sources;
    std::shared_ptr<const std::vector<HomeSearchEntry>> m_entries;
};

// One run of the search over the notes of the current filter: the query, the
// matching ids (walking the notes from the last to the first, so in their
// reverse order), and the answer for every note it went over, by id and, in
// the order of the notes searched, a flag for each (which a list of the same
// notes reads without a lookup). No query for an empty text, which shows
// every note.
struct HomeSearchRun {
    std::optional<SearchTextQuery> query;
    QList<QUuid> results;
    QHash<QUuid, bool> answers;
    std::shared_ptr<const std::vector<HomeSearchEntry>> searched;
    std::vector<char> matched;
};
HomeSearchRun runHomeSearch(const QList<std::shared_ptr<Message>>& notes, const QString& text);
// The same over copied notes; any thread.
HomeSearchRun runHomeSearch(std::shared_ptr<const std::vector<HomeSearchEntry>> notes, const QString& text);
