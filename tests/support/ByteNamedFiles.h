#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

// Files whose names are raw bytes (no UTF-8 among them), made in a folder
// and removed again by the system calls: the temporary folders remove their
// entries by text names, which cannot reach such a file.
class ByteNamedFiles {
public:
    explicit ByteNamedFiles(const QString& folder) : m_folder(QFile::encodeName(folder)) {}
    ~ByteNamedFiles() {
        for (const QByteArray& path : m_paths)
            ::unlink(path.constData());
    }
    ByteNamedFiles(const ByteNamedFiles&) = delete;
    ByteNamedFiles& operator=(const ByteNamedFiles&) = delete;

    // Writes `content` as the file `name` of the folder; its full path.
    QByteArray write(const QByteArray& name, const QByteArray& content) {
        const QByteArray path = pathOf(name);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0)
            throw std::runtime_error("cannot create a byte-named file");
        m_paths.push_back(path);
        qsizetype written = 0;
        while (written < content.size()) {
            const ssize_t n = ::write(fd, content.constData() + written, static_cast<size_t>(content.size() - written));
            if (n <= 0) {
                ::close(fd);
                throw std::runtime_error("cannot write a byte-named file");
            }
            written += n;
        }
        ::close(fd);
        return path;
    }

    // A copy of the file at `source` (a text path) named `name`.
    QByteArray copy(const QString& source, const QByteArray& name) {
        QFile file(source);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read the file to copy");
        return write(name, file.readAll());
    }

    QByteArray pathOf(const QByteArray& name) const { return m_folder + '/' + name; }

private:
    QByteArray m_folder;
    std::vector<QByteArray> m_paths;
};

// A file name of exactly 255 bytes, the longest one file name may be, that
// is no UTF-8 and ends in `extension` (with its dot).
inline QByteArray longestByteName(const QByteArray& extension) {
    QByteArray name = QByteArray("long-\xff\xfe-");
    name += QByteArray(255 - name.size() - extension.size(), 'n');
    return name + extension;
}
