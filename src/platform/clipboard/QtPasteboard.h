#pragma once

#include "platform/clipboard/Pasteboard.h"

#include <QObject>
#include <QPointer>

class QClipboard;

// The application's QClipboard with a change count of our own: Qt has none.
// The count grows on the clipboard's dataChanged signal, which X11 sends when
// another client takes the selection, and on each of our own writes, so a
// write is counted even where the platform sends no signal for it.
class QtPasteboard final : public QObject, public Pasteboard {
    Q_OBJECT
public:
    // The clipboard of the running QGuiApplication; without one (a command-line
    // run) the clipboard stays empty and only our writes are counted.
    explicit QtPasteboard(QObject* parent = nullptr);
    explicit QtPasteboard(QClipboard* clipboard, QObject* parent = nullptr);

    qint64 changeCount() const override { return m_changeCount; }
    void clearContents() override;
    void setString(const QString& text) override;
    QString string() const override;
    // Reads the contents on the GUI thread through Qt for now.
    QCoro::Task<PasteboardSnapshot> snapshot() override;
    QCoro::Task<std::optional<QByteArray>> data(QString mimeType) override;
    bool writeItems(const PasteboardSnapshot& items) override;

private:
    QPointer<QClipboard> m_clipboard;
    qint64 m_changeCount = 0;
};
