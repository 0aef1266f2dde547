#include "platform/settings/QSettingsStore.h"

#include "core/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QString standardSettingsPath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(folder).filePath(u"Murmurscribe/Murmurscribe.conf"_s);
}

bool isReadable(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    ::close(fd);
    return true;
}

} // namespace

QSettingsStore::QSettingsStore() {
    open(standardSettingsPath());
}

QSettingsStore::QSettingsStore(const QString& filePath) {
    open(filePath);
}

QSettingsStore::~QSettingsStore() {
    std::lock_guard lock(m_mutex);
    if (m_settings)
        m_settings->sync();
}

void QSettingsStore::open(const QString& filePath) {
    if (!isReadable(filePath))
        logLine(u"Settings", u"settings file cannot be read; starting with defaults reason=access_denied");

    m_settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    if (m_settings->status() == QSettings::FormatError) {
        // Keep the unreadable file for the user instead of overwriting it with
        // the first setting we write.
        const QString aside =
            filePath + u".unreadable-"_s + QDateTime::currentDateTimeUtc().toString(u"yyyyMMdd-HHmmss"_s);
        m_settings.reset();
        const bool moved = ::rename(QFile::encodeName(filePath).constData(), QFile::encodeName(aside).constData()) == 0;
        logLine(u"Settings", u"settings file is garbled; starting with defaults kept_aside=%1"_s.arg(moved ? u"true"_s : u"false"_s));
        m_settings = std::make_unique<QSettings>(filePath, QSettings::IniFormat);
    }
}

bool QSettingsStore::contains(const QString& key) const {
    std::lock_guard lock(m_mutex);
    return m_settings->contains(key);
}

QVariant QSettingsStore::value(const QString& key) const {
    std::lock_guard lock(m_mutex);
    return m_settings->value(key);
}

void QSettingsStore::setValue(const QString& key, const QVariant& value) {
    std::lock_guard lock(m_mutex);
    m_settings->setValue(key, value);
}

void QSettingsStore::remove(const QString& key) {
    std::lock_guard lock(m_mutex);
    m_settings->remove(key);
}

QStringList QSettingsStore::allKeys() const {
    std::lock_guard lock(m_mutex);
    return m_settings->allKeys();
}

bool QSettingsStore::sync() {
    std::lock_guard lock(m_mutex);
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

QString QSettingsStore::filePath() const {
    return m_settings->fileName();
}
