#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <plist/plist.h>

#include <cstdlib>
#include <stdexcept>

// Writes the earlier edition's preferences file as a binary property list.
// The dictionary is built with libplist's own calls and owned here.
class PlistFixture {
public:
    PlistFixture() : m_root(plist_new_dict()) {}
    ~PlistFixture() { plist_free(m_root); }
    PlistFixture(const PlistFixture&) = delete;
    PlistFixture& operator=(const PlistFixture&) = delete;

    plist_t root() const { return m_root; }
    void set(const char* key, plist_t value) { plist_dict_set_item(m_root, key, value); }

    void writeBinary(const QString& path) const {
        char* bytes = nullptr;
        uint32_t length = 0;
        plist_to_bin(m_root, &bytes, &length);
        const QByteArray data(bytes, static_cast<qsizetype>(length));
        std::free(bytes);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
            throw std::runtime_error("cannot write the property list");
    }

private:
    plist_t m_root;
};
