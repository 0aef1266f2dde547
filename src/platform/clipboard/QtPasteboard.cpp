#include "platform/clipboard/QtPasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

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

QCoro::Task<PasteboardSnapshot> QtPasteboard::snapshot() {
    PasteboardSnapshot snapshot;
    const QMimeData* contents = m_clipboard ? m_clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    if (!contents || contents->formats().isEmpty())
        co_return snapshot;
    PasteboardItem item;
    for (const QString& format : contents->formats())
        item.data.append({format, contents->data(format)});
    snapshot.append(item);
    co_return snapshot;
}

QCoro::Task<std::optional<QByteArray>> QtPasteboard::data(QString mimeType) {
    const QMimeData* contents = m_clipboard ? m_clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    if (!contents || !contents->hasFormat(mimeType))
        co_return std::nullopt;
    co_return contents->data(mimeType);
}

bool QtPasteboard::writeItems(const PasteboardSnapshot& items) {
    ++m_changeCount;
    if (!m_clipboard)
        return false;
    if (items.isEmpty()) {
        m_clipboard->clear(QClipboard::Clipboard);
        return true;
    }
    auto* contents = new QMimeData;
    for (const auto& [format, bytes] : items.first().data)
        contents->setData(format, bytes);
    m_clipboard->setMimeData(contents, QClipboard::Clipboard);
    return true;
}
