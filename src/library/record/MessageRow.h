#pragma once

#include "library/record/MessagePersistenceSnapshot.h"

#include <QByteArrayView>
#include <QJsonObject>

#include <memory>

class Clock;
class Message;

// A note's row in the library index "messages.json".

// The note's stored fields as they are written. A failed or no-speech state
// that is only inferred from the text is first made explicit on the note.
// GUI thread.
MessagePersistenceSnapshot makePersistenceSnapshot(Message& note);

// The note's cached snapshot when no stored field changed since it was
// built, else a fresh one, offered back to the cache. GUI thread.
std::shared_ptr<const MessagePersistenceSnapshot> currentPersistenceSnapshot(Message& note);

// The row of a note written without building a snapshot: the same keys, the
// status taken as resolved, and the note left unchanged.
QJsonObject messageRowJson(const Message& note);

// Rebuilds a note from its row. Throws StoredJsonError when a required key is
// missing, a value has the wrong JSON type, an enumeration text other than
// the status is unknown, or a nested record cannot be read; no partial note
// is left. `clock` gives the load time where the row lacks one.
std::shared_ptr<Message> messageFromRow(const QJsonObject& row, const Clock& clock);

// The same note read straight from the row's JSON text when the row keeps
// to the plain form the store writes (see PlainJsonObject); null when it does
// not or when it would not decode, so that the caller reads it through
// messageFromRow and gets its exact note or error.
std::shared_ptr<Message> messageFromPlainRowText(QByteArrayView text, const Clock& clock);
