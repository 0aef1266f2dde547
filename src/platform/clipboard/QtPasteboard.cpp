#include "platform/clipboard/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

// Qt hands out a clipboard without a platform behind it when the application
// is no QGuiApplication; such a clipboard crashes on first use.
QClipboard* applicationClipboard() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::clipboard() : nullptr;
}

} // namespace

QtPasteboard::QtPasteboard(QObject* parent) : QtPasteboard(applicationClipboard(), parent) {}

QtPasteboard::QtPasteboard(QClipboard* clipboard, QObject* parent) : QObject(parent), m_clipboard(clipboard) {
    if (m_clipboard)
        connect(m_clipboard, &QClipboard::dataChanged, this, [this] { ++m_changeCount; });
}

void QtPasteboard::clearContents() {
    // Bumped before the write: a signal the write sends at once only adds to it.
    ++m_changeCount;
    if (m_clipboard)
        m_clipboard->clear(QClipboard::Clipboard);
}

void QtPasteboard::setString(const QString& text) {
    ++m_changeCount;
    if (m_clipboard)
        m_clipboard->setText(text, QClipboard::Clipboard);
}

QString QtPasteboard::string() const {
    return m_clipboard ? m_clipboard->text(QClipboard::Clipboard) : QString();
}
