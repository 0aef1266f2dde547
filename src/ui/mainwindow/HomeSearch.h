#pragma once

#include <QList>
#include <QUuid>

#include <memory>

class Message;
class SearchTextQuery;

// Whether a note of the home list matches a search: by its text when it has
// a finished, normal transcript (not a status placeholder), or by its title.
// Failed notes, notes that found no speech and placeholders are therefore
// found only through their titles.
bool homeSearchMatches(const Message& note, const SearchTextQuery& query);
// The ids of the matching notes, walking the list from its last note to its
// first, so they stand in the reverse order of the list.
QList<QUuid> homeSearchResults(const QList<std::shared_ptr<Message>>& notes, const SearchTextQuery& query);
