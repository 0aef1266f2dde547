#pragma once

#include "platform/clipboard/Pasteboard.h"

#include <QClipboard>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>

// The application's QClipboard, for the clipboard or the primary selection,
// with a change count of our own: Qt has none. Our writes move the count at
// once. On X11 the count follows the selection's owner over a connection of
// our own (XFixes): every new owner moves it, except one that serves the
// contents of our last write unchanged (a clipboard manager taking them
// over), which stays ours. Contents another client owns are read off the GUI
// thread over another connection of our own, each type within a bound.
// Elsewhere the clipboard's change signal moves the count. GUI thread.
class QtPasteboard final : public QObject, public Pasteboard {
    Q_OBJECT
public:
    // How long one read waits for the owner of the contents, by default.
    static constexpr std::chrono::milliseconds kOwnerAnswerBound {500};

    // The clipboard (or the primary selection) of the running
    // QGuiApplication; without one (a command-line run) the clipboard stays
    // empty and only our writes are counted.
    explicit QtPasteboard(QObject* parent = nullptr);
    explicit QtPasteboard(QClipboard::Mode mode, QObject* parent = nullptr);
    QtPasteboard(QClipboard* clipboard, QClipboard::Mode mode, QObject* parent = nullptr);
    ~QtPasteboard() override;

    qint64 changeCount() const override { return m_changeCount; }
    void clearContents() override;
    void setString(const QString& text) override;
    // Contents of another client are read through Qt, which waits for their
    // owner up to its own time-out.
    QString string() const override;
    QCoro::Task<PasteboardSnapshot> snapshot() override;
    QCoro::Task<std::optional<QByteArray>> data(QString mimeType) override;
    bool writeItems(const PasteboardSnapshot& items) override;

    // Owner changes by other clients whose effect on the count is settled
    // (the new owner has been asked whether it serves our last write): what
    // a test waits for before it reads the count.
    qint64 settledOwnerChanges() const { return m_settledOwnerChanges; }
    // Tests on a loaded machine give other clients longer to answer.
    void setOwnerAnswerBound(std::chrono::milliseconds bound) { m_ownerAnswerBound = bound; }

private:
    struct OwnerWatch;

    bool ownsContents() const;
    void absorbOwnWrite(PasteboardItem written);
    void ownerChanged();
    QCoro::Task<void> judgeNewOwner(PasteboardItem expected, quint64 writeGeneration);

    QPointer<QClipboard> m_clipboard;
    QClipboard::Mode m_mode = QClipboard::Clipboard;
    QString m_displayName;
    qint64 m_changeCount = 0;
    // What our last write put there; empty after a clear.
    PasteboardItem m_lastWrite;
    quint64 m_writeGeneration = 0;
    qint64 m_settledOwnerChanges = 0;
    std::chrono::milliseconds m_ownerAnswerBound = kOwnerAnswerBound;
    std::unique_ptr<OwnerWatch> m_ownerWatch;
};
