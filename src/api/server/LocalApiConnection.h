#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>

class LocalAPIServer;
class QSocketNotifier;

// One accepted client of the local API. It cuts request lines at their line
// feed, answers a line that is not a request, or names another instance,
// itself, hands every other request to the server and writes the replies
// back, each with its line feed, in the order they come. Memory stays
// bounded: an unterminated line closes it past kMaximumUnterminatedBytes, an
// output backlog past kMaximumPendingBytes, and while kMaximumInFlight of
// its requests are being handled it reads no more. The bytes it holds of
// unfinished lines count against the server's budget for all connections;
// the read that would pass it is answered "not_ready" and the connection
// closed. Lives on the server's thread and is touched only there.
class LocalApiConnection final : public QObject {
public:
    static constexpr qsizetype kReadChunkBytes = 16384;
    static constexpr qsizetype kMaximumUnterminatedBytes = 33554432;
    // What the connections of one server hold of unfinished lines together.
    static constexpr qsizetype kMaximumInputBytesOfAllConnections = 2 * kMaximumUnterminatedBytes;
    static constexpr qsizetype kMaximumPendingBytes = 67108864;
    static constexpr int kMaximumInFlight = 32;

    // Takes over `fd`, a connected, non-blocking socket.
    LocalApiConnection(LocalAPIServer& server, quint64 id, int fd);
    ~LocalApiConnection() override;

    quint64 id() const { return m_id; }
    void start();
    // The encoded reply, without its line feed, of a request this
    // connection handed on.
    void replyArrived(const QByteArray& reply);
    // Closes the socket at once; queued replies and later ones are dropped.
    // The server forgets the connection on a later turn.
    void close();

private:
    void handleReadable();
    void processBufferedLines();
    void processLine(QByteArrayView line);
    // Brings the server's count up to the unfinished input held now; false
    // once the connection was refused for passing the budget.
    bool accountHeldInput();
    void enqueue(QByteArrayView reply);
    void flush();
    void setWriteWatched(bool watched);

    LocalAPIServer& m_server;
    const quint64 m_id;
    int m_fd;
    QSocketNotifier* m_readNotifier = nullptr;
    QSocketNotifier* m_writeNotifier = nullptr;
    // Received bytes; those before m_consumed are handled, and none from
    // m_consumed to m_scanned is a line feed, so each byte is searched once.
    QByteArray m_input;
    qsizetype m_consumed = 0;
    qsizetype m_scanned = 0;
    // Reply lines not yet written, in one buffer: the bytes before
    // m_outputOffset are written.
    QByteArray m_output;
    qsizetype m_outputOffset = 0;
    int m_inFlight = 0;
    // What the server counts of this connection's unfinished input.
    qsizetype m_accountedInput = 0;
    bool m_closed = false;
};
