// Test-only program: a QtSystemTrayStatusItem on the X display and session
// bus it is given, as the application would make it. Prints "available=0|1",
// then one line per thing a desktop made it do: "opened <n>" when the menu
// is about to open (the menu is then rebuilt with rows that carry <n>),
// "chose <title>" when a row is chosen, "image <name>" after an image change
// asked for on standard input ("checkmark" or "mark"). With "--dark" the
// desktop's scheme is dark. Ends when standard input closes.
#include "fakes/platform/FakeStatusItem.h"
#include "platform/appearance/DesktopAppearance.h"
#include "platform/statusitem/MenuKeyEquivalent.h"
#include "platform/statusitem/QtSystemTrayStatusItem.h"
#include "support/ChildOutput.h"

#include <QApplication>
#include <QSocketNotifier>

#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

class FixedAppearance final : public DesktopAppearance {
public:
    explicit FixedAppearance(bool dark) : m_dark(dark) {}
    bool prefersDark() const override { return m_dark; }

private:
    bool m_dark;
};

StatusMenuEntry row(const QString& title, bool enabled = true) {
    StatusMenuEntry entry;
    entry.title = title;
    entry.enabled = enabled;
    entry.action = [title] { printChildLine(u"chose "_s + title); };
    return entry;
}

std::vector<StatusMenuEntry> menuOfOpening(int opening) {
    StatusMenuEntry opened = row(u"Opened %1"_s.arg(opening));
    opened.keySequence = menuKeySequence(u"q"_s, 0x100);
    StatusMenuEntry automatic = row(u"Automatic"_s);
    automatic.checked = true;
    StatusMenuEntry microphones;
    microphones.title = u"Select Microphone"_s;
    microphones.submenu = {automatic, StatusMenuEntry::separator(), row(u"R&D_Mic"_s)};
    StatusMenuEntry up = row(u"Up"_s);
    up.keySequence = menuKeySequence(QString(QChar(0xF700)), 0x100 | 0x200);
    return {opened, StatusMenuEntry::separator(), row(u"Version 1 (2)"_s, false), microphones, up};
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // As the application names itself; the item's title is this name.
    QApplication::setApplicationName(u"Murmurscribe"_s);
    FixedAppearance appearance(QCoreApplication::arguments().contains(u"--dark"_s));
    QtSystemTrayStatusItem item(appearance);
    int openings = 0;
    QObject::connect(&item, &StatusItem::menuAboutToOpen, &item, [&] {
        ++openings;
        printChildLine(u"opened %1"_s.arg(openings));
        item.setMenu(menuOfOpening(openings));
    });
    item.setMenu({row(u"Before opening"_s)});
    item.setToolTip(u"Murmurscribe"_s);
    item.setImage(squareStatusItemImage(u"mark"_s, 4));
    printChildLine(u"available=%1"_s.arg(item.isAvailable() ? 1 : 0));

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, got);
        for (qsizetype newline = pending.indexOf('\n'); newline >= 0; newline = pending.indexOf('\n')) {
            const QString command = QString::fromUtf8(pending.left(newline));
            pending.remove(0, newline + 1);
            // The check mark: a smaller square, so a host sees other pixels.
            item.setImage(squareStatusItemImage(command, command == u"checkmark"_s ? 7 : 4));
            printChildLine(u"image "_s + command);
        }
    });
    return QApplication::exec();
}
