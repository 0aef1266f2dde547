#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <mutex>
#include <optional>
#include <utility>

// The buffers the notes' cached index rows are slices of, by number: the
// last index this store encoded, or the buffers the load encoded the rows it
// read into. The numbers are unique in the process, so a row that another
// store or an older index gave a note is never read from here. Filled on the
// loader and the save queue, read by the GUI thread that builds a save.
class MessageIndexRowBuffers {
public:
    using Numbered = std::pair<quint64, QByteArray>;

    // A number no buffer of this process had.
    static quint64 newNumber();

    // Keeps `bytes` alone and returns its number; every buffer kept before
    // goes (a save that already took one holds its own reference).
    quint64 replaceWith(const QByteArray& bytes);
    // Keeps these alone.
    void replaceWith(QList<Numbered> buffers);
    // Keeps `bytes` beside the others and returns its number.
    quint64 add(const QByteArray& bytes);
    // The buffer of that number, while it is kept.
    std::optional<QByteArray> find(quint64 number) const;
    void clear();

private:
    mutable std::mutex m_lock;
    QList<Numbered> m_buffers;
};
