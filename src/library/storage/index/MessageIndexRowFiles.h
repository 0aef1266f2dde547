#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <optional>

// An index file (or its journal) that notes' rows lie in, read through a
// descriptor of its own: a save holding it still copies the rows from it
// after the store has moved on to a newer file, even once that one has
// replaced it at its path. Closed when the last holder lets it go.
class HeldIndexFile {
public:
    HeldIndexFile(QString fileURL, quint64 number, int fd, const struct stat& info);
    ~HeldIndexFile();
    HeldIndexFile(const HeldIndexFile&) = delete;
    HeldIndexFile& operator=(const HeldIndexFile&) = delete;

    const QString& fileURL() const { return m_fileURL; }
    quint64 number() const { return m_number; }
    int fd() const { return m_fd; }
    // Whether the file is as this store last wrote or read it: nobody has
    // written into it since (its size and modification time say so).
    bool intact() const;
    // The `length` bytes at `at`, while the file is intact.
    std::optional<QByteArray> read(qint64 at, qint64 length) const;
    // After the store itself appended to it.
    void setInfo(const struct stat& info);

private:
    QString m_fileURL;
    quint64 m_number;
    int m_fd;
    mutable std::mutex m_lock;
    struct stat m_info {};
};

using HeldIndexFiles = QList<std::shared_ptr<const HeldIndexFile>>;
// The file of that number among `files`; null when none is.
std::shared_ptr<const HeldIndexFile> heldFileNumbered(const HeldIndexFiles& files, quint64 number);

// The files the notes' rows lie in, by the numbers the store gave them
// (see MessageIndexRowRef). A row that lies only in a file is read from
// there while the store holds it. Filled on the save queue (and once by the
// load), read by the GUI thread that builds a save.
class MessageIndexRowFiles {
public:
    // Holds a descriptor of its own to the file open on `fd`, which the
    // caller keeps; false when none could be made.
    bool hold(const QString& fileURL, quint64 number, int fd, const struct stat& info);
    // The file's status after the store appended to it.
    void update(quint64 number, const struct stat& info);
    void release(quint64 number);
    // Every file but those numbered (0 stands for none).
    void keepOnly(std::initializer_list<quint64> numbers);
    void clear();
    std::shared_ptr<const HeldIndexFile> find(quint64 number) const;

private:
    mutable std::mutex m_lock;
    QList<std::shared_ptr<HeldIndexFile>> m_files;
};
