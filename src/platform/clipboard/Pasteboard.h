#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <optional>
#include <utility>

// One clipboard item: its data under each MIME type, in the order offered.
struct PasteboardItem {
    QList<std::pair<QString, QByteArray>> data;
    bool operator==(const PasteboardItem&) const = default;
};

// The contents as they were at one moment: one entry per item (on X11 at
// most one); empty for an empty clipboard.
using PasteboardSnapshot = QList<PasteboardItem>;

// A clipboard of the desktop (the clipboard, or the primary selection that
// xterm pastes), as the program reads and writes it: plain text, items with
// several types, and a change count that tells whether anybody wrote since a
// moment. GUI thread only.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // Grows at every change of the contents, by this process or by another
    // client, and never falls; two reads with no change between them agree.
    virtual qint64 changeCount() const = 0;
    // Empties the clipboard.
    virtual void clearContents() = 0;
    // Replaces the contents by `text` as plain text.
    virtual void setString(const QString& text) = 0;
    // The plain text on the clipboard; empty when it holds none.
    virtual QString string() const = 0;

    // Every item with every type whose data could be read. Contents another
    // client owns are asked for off the GUI thread, each within a bound; a
    // type that does not answer in time is left out.
    virtual QCoro::Task<PasteboardSnapshot> snapshot() = 0;
    // The data under one type; none when the contents have no such type (or
    // their owner did not answer in time).
    virtual QCoro::Task<std::optional<QByteArray>> data(QString mimeType) = 0;
    // Replaces the contents by these items in one write; an empty list
    // empties the clipboard. False when the write failed.
    virtual bool writeItems(const PasteboardSnapshot& items) = 0;
};
