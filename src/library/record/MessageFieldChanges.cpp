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
    if (!onApplicationThread() || !existing)
        return;
    Q_EMIT existing->fieldChanged(note.id(), field);
}
