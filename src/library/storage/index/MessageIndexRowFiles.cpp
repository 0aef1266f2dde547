#include "library/storage/index/MessageIndexRowFiles.h"

#include "core/DurableFile.h"
#include "core/LinuxFileOps.h"
#include "library/storage/load/IndexJournal.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

HeldIndexFile::HeldIndexFile(QString fileURL, quint64 number, int fd, const struct stat& info)
    : m_fileURL(std::move(fileURL)), m_number(number), m_fd(fd), m_info(info) {}

HeldIndexFile::~HeldIndexFile() {
    ::close(m_fd);
}

bool HeldIndexFile::intact() const {
    struct stat now {};
    if (::fstat(m_fd, &now) != 0)
        return false;
    const std::lock_guard held(m_lock);
    return IndexJournal::sameUnchangedFile(now, m_info);
}

std::optional<QByteArray> HeldIndexFile::read(qint64 at, qint64 length) const {
    // The descriptor is this object's own, read with the system's calls.
    static LinuxFileOps system;
    if (!intact())
        return std::nullopt;
    std::optional<QByteArray> bytes = readAllAt(system, m_fd, at, length);
    // Read whole, and nobody wrote into it meanwhile.
    if (!bytes || !intact())
        return std::nullopt;
    return bytes;
}

std::shared_ptr<const HeldIndexFile> heldFileNumbered(const HeldIndexFiles& files, quint64 number) {
    for (const std::shared_ptr<const HeldIndexFile>& file : files)
        if (file->number() == number)
            return file;
    return nullptr;
}

void HeldIndexFile::setInfo(const struct stat& info) {
    const std::lock_guard held(m_lock);
    m_info = info;
}

bool MessageIndexRowFiles::hold(const QString& fileURL, quint64 number, int fd, const struct stat& info) {
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0) {
        release(number);
        return false;
    }
    auto file = std::make_shared<HeldIndexFile>(fileURL, number, own, info);
    std::shared_ptr<HeldIndexFile> replaced;
    const std::lock_guard held(m_lock);
    const auto same = std::find_if(m_files.begin(), m_files.end(), [number](const auto& f) { return f->number() == number; });
    if (same != m_files.end()) {
        replaced = std::exchange(*same, std::move(file));
        return true;
    }
    m_files.append(std::move(file));
    return true;
}

void MessageIndexRowFiles::update(quint64 number, const struct stat& info) {
    const std::lock_guard held(m_lock);
    for (const std::shared_ptr<HeldIndexFile>& file : m_files)
        if (file->number() == number)
            file->setInfo(info);
}

void MessageIndexRowFiles::release(quint64 number) {
    // Closed after the lock, when nothing else holds it.
    QList<std::shared_ptr<HeldIndexFile>> released;
    const std::lock_guard held(m_lock);
    for (qsizetype n = m_files.size() - 1; n >= 0; --n)
        if (m_files[n]->number() == number)
            released.append(m_files.takeAt(n));
}

void MessageIndexRowFiles::keepOnly(std::initializer_list<quint64> numbers) {
    QList<std::shared_ptr<HeldIndexFile>> released;
    const std::lock_guard held(m_lock);
    for (qsizetype n = m_files.size() - 1; n >= 0; --n)
        if (std::find(numbers.begin(), numbers.end(), m_files[n]->number()) == numbers.end())
            released.append(m_files.takeAt(n));
}

void MessageIndexRowFiles::clear() {
    QList<std::shared_ptr<HeldIndexFile>> released;
    const std::lock_guard held(m_lock);
    released.swap(m_files);
}

std::shared_ptr<const HeldIndexFile> MessageIndexRowFiles::find(quint64 number) const {
    const std::lock_guard held(m_lock);
    for (const std::shared_ptr<HeldIndexFile>& file : m_files)
        if (file->number() == number)
            return file;
    return nullptr;
}
