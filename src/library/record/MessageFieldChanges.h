#pragma once

#include "library/record/Message.h"

#include <QObject>
#include <QUuid>

// Every note's published field changes as one signal, sent after the note's
// own fieldChanged: a listener of the whole library (the home list) connects
// once instead of once per note. Only changes made on the application's
// thread are told, where listed notes live; a note decoded on a loader thread
// is told nothing. GUI thread.
class MessageFieldChanges final : public QObject {
    Q_OBJECT

public:
    static MessageFieldChanges& instance();
    // Called by every note for each field assigned.
    static void tell(const Message& note, Message::Field field);

Q_SIGNALS:
    void fieldChanged(const QUuid& id, Message::Field field);

private:
    MessageFieldChanges() = default;
};
