// Test-only program: asks AtspiFocusedElements, in the environment it is
// given, for the focused element of the process named on its command line,
// as many times as the second argument says, and prints one line per answer:
// "none", or "element <bus name> <path>". The layer's own log lines come on
// the same output.
#include "core/Clock.h"
#include "platform/accessibility/AtspiFocusedElements.h"
#include "support/ChildOutput.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>

namespace {

QCoro::Task<> askAndQuit(FocusedElements& elements, qint32 processID, int times) {
    for (int i = 0; i < times; ++i) {
        const std::optional<FocusedElement> element = co_await elements.focusedElement(processID);
        printChildLine(element ? QStringLiteral("element %1 %2").arg(element->busName, element->path)
                               : QStringLiteral("none"));
    }
    QCoreApplication::quit();
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3)
        return 2;
    AtspiFocusedElements elements(QtTimerSource::shared(), QStringLiteral(ATSPI_HELPER_PATH));
    const qint32 processID = arguments.at(1).toInt();
    const int times = arguments.at(2).toInt();
    QTimer::singleShot(0, &app, [&] { askAndQuit(elements, processID, times); });
    return app.exec();
}
