// The helper program of AtspiFocusedElements: answers questions for focused
// elements over AT-SPI, one JSON line each on standard input, with one line
// each on standard output (AtspiFocusProtocol.h), in the order they come.
// libatspi dispatches its connections, including the ones it opens to
// applications by itself, on the default GLib main context; here that is
// this program's own main thread, so nothing of it ever runs on a thread of
// the program that asks. The helper ends when its standard input closes.
#include "platform/accessibility/AtspiFocusProtocol.h"
#include "platform/accessibility/AtspiFocusSearch.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    // libatspi needs the GLib main context turned between questions, which
    // only Qt's GLib event dispatcher does.
    qunsetenv("QT_NO_GLIB");
    QCoreApplication app(argc, argv);
    AtspiFocusSearch search;
    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, n);
        qsizetype newline;
        while ((newline = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(newline);
            pending.remove(0, newline + 1);
            const std::optional<FocusQuestion> question = parseFocusQuestion(line);
            if (!question)
                continue;
            const QByteArray answer =
                focusAnswerLine({question->id, search.focusedElement(question->processID, question->deadline)});
            std::fwrite(answer.constData(), 1, static_cast<size_t>(answer.size()), stdout);
            std::fflush(stdout);
        }
    });
    return app.exec();
}
