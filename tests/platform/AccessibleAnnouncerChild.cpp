// Test-only program: on the X display and session bus it is given, lets Qt's
// accessibility bridge start, then posts the announcements named on its
// command line (pairs of priority and text) through an AccessibleAnnouncer
// and prints one line for each accessibility event they caused. With
// "--no-wait" first it posts at once instead of waiting for the bridge to
// turn active.
#include "platform/accessibility/AccessibleAnnouncer.h"
#include "support/ChildOutput.h"
#include "support/SpinUntil.h"

#include <QAccessible>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QStringList>
#include <QVariant>

namespace {

QString eventName(QAccessible::Event type) {
    switch (type) {
    case QAccessible::NameChanged: return QStringLiteral("NameChanged");
    case QAccessible::ObjectShow: return QStringLiteral("ObjectShow");
    case QAccessible::Alert: return QStringLiteral("Alert");
    default: return QString::number(static_cast<int>(type), 16);
    }
}

// "<event> <object name> role=<role> priority=<priority> text=<name>"
void printEvent(QAccessibleEvent* event) {
    QAccessibleInterface* item = event->accessibleInterface();
    QObject* object = event->object();
    printChildLine(QStringLiteral("%1 %2 role=%3 priority=%4 text=%5")
                  .arg(eventName(event->type()), object ? object->objectName() : QStringLiteral("-"))
                  .arg(item ? static_cast<int>(item->role()) : -1)
                  .arg(object ? object->property("announcementPriority").toInt() : -1)
                  .arg(item ? item->text(QAccessible::Name) : QString()));
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments().mid(1);
    const bool wait = arguments.value(0) != QStringLiteral("--no-wait");
    if (!wait)
        arguments.removeFirst();
    if (arguments.size() % 2 != 0)
        return 2;

    // The first question starts the bridge; it reads the screen reader
    // status at once and turns active on a later turn of the event loop.
    QAccessible::isActive();
    if (wait) {
        QDeadlineTimer deadline(10000);
        while (!QAccessible::isActive() && !deadline.hasExpired())
            waitForEvents(std::chrono::milliseconds(10));
    }

    AccessibleAnnouncer announcer;
    QAccessible::installUpdateHandler(printEvent);
    printChildLine(QStringLiteral("running=%1").arg(announcer.isScreenReaderRunning() ? 1 : 0));
    for (qsizetype i = 0; i < arguments.size(); i += 2) {
        const auto priority = arguments.at(i) == QStringLiteral("90") ? AnnouncementPriority::high
                                                                      : AnnouncementPriority::medium;
        announcer.post(arguments.at(i + 1), priority);
    }
    printChildLine(QStringLiteral("done"));
    return 0;
}
