// Test-only program: a window with two text fields, "firstField" and
// "secondField", on the X display and session bus it is given, with Qt's
// AT-SPI bridge on. The first field has the focus at start; "ready" is
// printed once it has. Reads commands from standard input, one a line:
// - "focus first" / "focus second" moves the keyboard focus and prints
//   "focused first" / "focused second" once the field has it;
// - "where first" / "where second" prints "<name> at <x> <y> <width>
//   <height>", the field's rectangle in screen coordinates.
// After each change of a field's text it prints "text <name> <hex>", the
// text in UTF-8 as hexadecimal digits.
#include "support/ChildOutput.h"

#include <QApplication>
#include <QLineEdit>
#include <QSocketNotifier>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <memory>
#include <unistd.h>

namespace {

// Prints `line` once `field` has the focus, looking at every focus change.
void printWhenFocused(QApplication& app, QLineEdit* field, const QString& line) {
    if (field->hasFocus()) {
        printChildLine(line);
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&app, &QApplication::focusChanged, field, [field, line, connection] {
        if (!field->hasFocus())
            return;
        QObject::disconnect(*connection);
        printChildLine(line);
    });
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Focused fields"));
    auto* layout = new QVBoxLayout(&window);
    QLineEdit* fields[2] = {new QLineEdit(&window), new QLineEdit(&window)};
    const QString names[2] = {QStringLiteral("first"), QStringLiteral("second")};
    for (int i = 0; i < 2; ++i) {
        fields[i]->setObjectName(names[i] + QStringLiteral("Field"));
        fields[i]->setAccessibleName(names[i] + QStringLiteral(" field"));
        layout->addWidget(fields[i]);
        QObject::connect(fields[i], &QLineEdit::textChanged, fields[i], [name = names[i]](const QString& text) {
            printChildLine(QStringLiteral("text %1 %2").arg(name, QString::fromLatin1(text.toUtf8().toHex())));
        });
    }
    window.setGeometry(100, 120, 400, 160);
    window.show();
    window.activateWindow();
    fields[0]->setFocus();
    printWhenFocused(app, fields[0], QStringLiteral("ready"));

    QByteArray pending;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(buffer, n);
        qsizetype newline;
        while ((newline = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(newline));
            pending.remove(0, newline + 1);
            const QString verb = line.section(u' ', 0, 0);
            const int which = static_cast<int>(std::find(names, names + 2, line.section(u' ', 1)) - names);
            if (which == 2)
                continue;
            QLineEdit* field = fields[which];
            if (verb == u"focus") {
                field->setFocus();
                printWhenFocused(app, field, QStringLiteral("focused ") + names[which]);
            } else if (verb == u"where") {
                const QPoint origin = field->mapToGlobal(QPoint(0, 0));
                printChildLine(QStringLiteral("%1 at %2 %3 %4 %5")
                              .arg(names[which])
                              .arg(origin.x())
                              .arg(origin.y())
                              .arg(field->width())
                              .arg(field->height()));
            }
        }
    });
    return app.exec();
}
