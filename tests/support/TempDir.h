#pragma once

#include <QString>
#include <QTemporaryDir>

#include <stdexcept>

// A private temporary folder removed with the test.
class TempDir {
public:
    TempDir() {
        if (!m_dir.isValid())
            throw std::runtime_error("cannot create a temporary folder");
    }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};
