/*
 * Moves one client's bytes in both directions, driven by a read and a write notifier. Input
 * collects in m_input, is cut into lines and dispatched to the server; the answer returns through
 * replyArrived, joins m_output and is sent by flush as far as the socket takes it. m_inFlight
 * couples the two: at its maximum, reading and cutting pause until a reply frees a place. close
 * can happen inside many of these steps, so the code after them tests m_closed; the object itself
 * outlives the current call.
 */
#include "api/server/LocalApiConnection.h"

#include "api/protocol/APIEnvelope.h"
#include "api/server/LocalAPIServer.h"

#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Once this much of the output is written, the rest moves to the front
// rather than keep the written bytes in memory behind it.
constexpr qsizetype kOutputCompactionBytes = 1 << 20;

} // namespace

LocalApiConnection::LocalApiConnection(LocalAPIServer& server, quint64 id, int fd)
    : QObject(&server), m_server(server), m_id(id), m_fd(fd) {}

LocalApiConnection::~LocalApiConnection() {
    if (m_fd >= 0)
        ::close(m_fd);
}

void LocalApiConnection::start() {
    m_readNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    QObject::connect(m_readNotifier, &QSocketNotifier::activated, this, [this] { handleReadable(); });
}

void LocalApiConnection::handleReadable() {
    if (m_closed)
        return;
    // Handled bytes are dropped once per read, not once per line, to move the rest only once. With
    // m_consumed 10 and m_scanned 25, they become 0 and 15.
    if (m_consumed > 0) {
        m_input.remove(0, m_consumed);
        m_scanned -= m_consumed;
        m_consumed = 0;
    }
    const qsizetype kept = m_input.size();
    m_input.resize(kept + kReadChunkBytes);
    const ssize_t received = ::recv(m_fd, m_input.data() + kept, static_cast<size_t>(kReadChunkBytes), 0);
    // Saved at once, since the resize below may change errno.
    const int error = errno;
    m_input.resize(kept + std::max<ssize_t>(received, 0));
    // Zero means the client has ended its sending side; replies still queued are dropped too.
    if (received == 0) {
        close();
        return;
    }
    if (received < 0) {
        if (error != EAGAIN && error != EWOULDBLOCK && error != EINTR)
            close();
        return;
    }
    processBufferedLines();
    // Counted after the cutting, so handled lines cost nothing, while whole lines waiting behind
    // the in-flight limit do.
    accountHeldInput();
}

bool LocalApiConnection::accountHeldInput() {
    if (m_closed)
        return false;
    const qsizetype held = m_input.size() - m_consumed;
    if (m_server.changeHeldInput(m_accountedInput, held)) {
        m_accountedInput = held;
        return true;
    }
    // Said before the close, which drops what is still queued: the reply is
    // short and the client may be waiting for one.
    enqueue(APIEnvelope::encodeErrorResponse(0, APIErrorCode::notReady,
                                             u"The local API holds too much unfinished input; try again later"_s));
    close();
    return false;
}

// For "ab\n\ncd" the first pass hands on "ab" and sets m_consumed to 3, the second skips the empty
// line and sets it to 4, and "cd" waits with m_scanned at 6.
void LocalApiConnection::processBufferedLines() {
    while (!m_closed && m_inFlight < kMaximumInFlight) {
        const qsizetype lineFeed = m_input.indexOf('\n', m_scanned);
        if (lineFeed < 0) {
            m_scanned = m_input.size();
            // Exactly kMaximumUnterminatedBytes is still accepted; one byte more closes without a
            // reply.
            if (m_input.size() - m_consumed > kMaximumUnterminatedBytes) {
                close();
            } else if (m_consumed == m_input.size()) {
                m_input.clear();
                m_consumed = m_scanned = 0;
            }
            return;
        }
        // A view into m_input, valid only until that buffer changes or close replaces it.
        const QByteArrayView line = QByteArrayView(m_input).sliced(m_consumed, lineFeed - m_consumed);
        m_consumed = m_scanned = lineFeed + 1;
        if (!line.isEmpty())
            processLine(line);
    }
}

// Lines answered here directly take no in-flight place; only dispatched ones do, and each is given
// back by one replyArrived.
void LocalApiConnection::processLine(QByteArrayView line) {
    std::optional<LocalApiRequest> request = APIEnvelope::readRequest(line);
    if (!request) {
        enqueue(APIEnvelope::malformedRequestResponse());
        return;
    }
    const QString& nonce = request->head.instanceNonce;
    if (nonce.isEmpty() || nonce != m_server.instance().instanceNonce) {
        enqueue(APIEnvelope::staleInstanceResponse(request->head.id));
        return;
    }
    // The lines behind stay in the buffer, and the socket unread, until a
    // reply comes back: a client cannot make the program hold more of its
    // requests than this.
    if (++m_inFlight == kMaximumInFlight)
        m_readNotifier->setEnabled(false);
    m_server.dispatch(m_id, std::move(*request));
}

void LocalApiConnection::replyArrived(const QByteArray& reply) {
    if (m_closed)
        return;
    // Taken before the decrement: only at the maximum can whole lines be waiting in the buffer
    // with the read notifier off.
    const bool wasHeld = m_inFlight == kMaximumInFlight;
    --m_inFlight;
    enqueue(reply);
    if (!wasHeld)
        return;
    processBufferedLines();
    // The waiting lines may have filled every place again, in which case reading stays off until
    // the next reply.
    if (accountHeldInput() && m_inFlight < kMaximumInFlight)
        m_readNotifier->setEnabled(true);
}

void LocalApiConnection::enqueue(QByteArrayView reply) {
    if (m_closed)
        return;
    // The line feed counts: a reply of exactly kMaximumPendingBytes makes a frame one byte too
    // large and closes the connection.
    const qsizetype frameBytes = reply.size() + 1;
    const qsizetype pendingBytes = m_output.size() - m_outputOffset;
    if (frameBytes > kMaximumPendingBytes || pendingBytes + frameBytes > kMaximumPendingBytes) {
        close();
        return;
    }
    m_output.append(reply);
    m_output.append('\n');
    flush();
}

void LocalApiConnection::flush() {
    while (!m_closed) {
        if (m_outputOffset == m_output.size()) {
            m_output.clear();
            m_outputOffset = 0;
            // An idle socket is nearly always writable, so a notifier left on would fire without
            // pause.
            setWriteWatched(false);
            return;
        }
        // MSG_NOSIGNAL turns a vanished client into an EPIPE error, which ends in close below,
        // instead of a SIGPIPE that would end the process.
        const ssize_t written = ::send(m_fd, m_output.constData() + m_outputOffset,
                                       static_cast<size_t>(m_output.size() - m_outputOffset),
                                       MSG_NOSIGNAL | MSG_DONTWAIT);
        if (written > 0) {
            m_outputOffset += written;
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Moving only when at least half is written keeps the bytes moved no more than those
            // sent: 3 MiB of 5 moves 2, while 1 MiB of 5 stays.
            if (m_outputOffset >= kOutputCompactionBytes && m_outputOffset * 2 >= m_output.size()) {
                m_output.remove(0, m_outputOffset);
                m_outputOffset = 0;
            }
            setWriteWatched(true);
            return;
        }
        close();
    }
}

void LocalApiConnection::setWriteWatched(bool watched) {
    if (!watched) {
        if (m_writeNotifier)
            m_writeNotifier->setEnabled(false);
        return;
    }
    if (!m_writeNotifier) {
        m_writeNotifier = new QSocketNotifier(m_fd, QSocketNotifier::Write, this);
        QObject::connect(m_writeNotifier, &QSocketNotifier::activated, this, [this] { flush(); });
    }
    m_writeNotifier->setEnabled(true);
}

// Repeated calls do nothing, so the descriptor is closed and the budget returned once.
void LocalApiConnection::close() {
    if (m_closed)
        return;
    m_closed = true;
    // Off before the descriptor is closed: the next connection may get its
    // number. Deleted later, since this may run inside their own signal.
    for (QSocketNotifier* notifier : {m_readNotifier, m_writeNotifier}) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    m_readNotifier = m_writeNotifier = nullptr;
    ::close(m_fd);
    m_fd = -1;
    m_input = QByteArray();
    m_output = QByteArray();
    m_consumed = m_scanned = m_outputOffset = 0;
    // Gives this connection's share back to the common budget; the exchange leaves zero behind.
    m_server.changeHeldInput(std::exchange(m_accountedInput, 0), 0);
    m_server.removeConnectionLater(m_id);
}
