#include "library/record/MessageFieldChanges.h"

#include <QCoreApplication>
#include <QThread>

namespace {

bool onApplicationThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

// Set and read on the application's thread only.
MessageFieldChanges* existing = nullptr;
const Message* noteBeingMade = nullptr;

} // namespace

MessageFieldChanges& MessageFieldChanges::instance() {
    Q_ASSERT(onApplicationThread());
    // Lives as long as the process: notes outlive any one listener.
    if (!existing)
        existing = new MessageFieldChanges;
    return *existing;
}

void MessageFieldChanges::tell(const Message& note, Message::Field field) {
    // The thread first: only the application's thread touches the relay.
    // Nothing to tell before the first listener asked for it.
    if (!onApplicationThread() || !existing || &note == noteBeingMade)
        return;
    Q_EMIT existing->fieldChanged(note.id(), field);
}

MessageFieldChanges::QuietWhileMade::QuietWhileMade(const Message& note) : m_note(&note), m_previous(nullptr) {
    // A note made on another thread tells nothing anyway.
    if (!onApplicationThread())
        return;
    m_previous = noteBeingMade;
    noteBeingMade = &note;
}

MessageFieldChanges::QuietWhileMade::~QuietWhileMade() {
    if (!onApplicationThread())
        return;
    Q_ASSERT(noteBeingMade == m_note);
    noteBeingMade = m_previous;
}
