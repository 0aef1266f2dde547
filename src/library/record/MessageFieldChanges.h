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

    // While one lives, the note it names tells nothing: a note being made is
    // listed nowhere yet, and a listener that looks for it (the home list
    // hashes every row's id of a large library to learn that a note is not
    // among them) pays for an answer that is always no. The note is read
    // whole once it is listed. One note at a time, in one stretch of code:
    // never across a co_await.
    class QuietWhileMade {
    public:
        explicit QuietWhileMade(const Message& note);
        ~QuietWhileMade();
        QuietWhileMade(const QuietWhileMade&) = delete;
        QuietWhileMade& operator=(const QuietWhileMade&) = delete;

    private:
        const Message* m_note;
        const Message* m_previous;
    };

Q_SIGNALS:
    void fieldChanged(const QUuid& id, Message::Field field);

private:
    MessageFieldChanges() = default;
};
