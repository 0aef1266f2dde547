#include "library/storage/index/MessageIndexRowBuffers.h"

#include <atomic>

namespace {

std::atomic<quint64> lastRowBufferNumber{0};

} // namespace

quint64 MessageIndexRowBuffers::newNumber() {
    return ++lastRowBufferNumber;
}

quint64 MessageIndexRowBuffers::replaceWith(const QByteArray& bytes) {
    const quint64 number = newNumber();
    replaceWith(QList<Numbered>{{number, bytes}});
    return number;
}

void MessageIndexRowBuffers::replaceWith(QList<Numbered> buffers) {
    // The buffers that go are released after the lock, with the argument.
    const std::lock_guard held(m_lock);
    m_buffers.swap(buffers);
}

quint64 MessageIndexRowBuffers::add(const QByteArray& bytes) {
    const quint64 number = newNumber();
    const std::lock_guard held(m_lock);
    m_buffers.append({number, bytes});
    return number;
}

std::optional<QByteArray> MessageIndexRowBuffers::find(quint64 number) const {
    const std::lock_guard held(m_lock);
    for (const Numbered& buffer : m_buffers)
        if (buffer.first == number)
            return buffer.second;
    return std::nullopt;
}

void MessageIndexRowBuffers::clear() {
    replaceWith(QList<Numbered>{});
}
