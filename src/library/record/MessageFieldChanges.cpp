#include "library/record/MessageFieldChanges.h"

#include <QCoreApplication>
#include <QThread>

namespace {

bool onApplicationThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

MessageFieldChanges* existing = nullptr;

} // namespace

MessageFieldChanges& MessageFieldChanges::instance() {
    Q_ASSERT(onApplicationThread());
    // Lives as long as the process: notes outlive any one listener.
    static MessageFieldChanges* changes = [] {
        existing = new MessageFieldChanges;
        return existing;
    }();
    return *changes;
}

void MessageFieldChanges::tell(const Message& note, Message::Field field) {
    // Nothing to tell before the first listener asked for the relay.
    if (!existing || !onApplicationThread())
        return;
    Q_EMIT existing->fieldChanged(note.id(), field);
}
