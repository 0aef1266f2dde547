#pragma once

#include <QList>

#include <memory>

class Message;
class VirevidState;

// The notes every note method of the local API sees, and the status count:
// those outside the Recycle Bin, newest first; notes created at the same
// moment keep their library order. Read on the GUI thread at the moment of
// the request.
QList<std::shared_ptr<Message>> localApiHistoryNotes(const VirevidState& state);
// How many they are, without sorting them (status asks on every call).
qsizetype localApiHistoryNoteCount(const VirevidState& state);
