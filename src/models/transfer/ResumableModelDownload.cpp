// A resumable download of one model file: the ranged request on a thread of
// its own, the partial file and its receipt, redirects, the deadline and the
// progress. It stays one file: it is one transfer's state machine, the shared
// state and the session driving its reply, whose steps read each other's fields.
#include "models/transfer/ResumableModelDownload.h"

#include "core/Clock.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "core/OneShotResult.h"
#include "core/PosixError.h"
#include "core/StoredJson.h"
#include "models/transfer/ResumableModelDownloadError.h"
#include "models/transfer/ResumableModelTransferReceipt.h"
#include "models/transfer/TransferTransaction.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kResumableModelDownloadTag = u"ModelTransfer";
// A receipt goes out when either limit is reached: 4 MiB since the last one, or one second.
// Between receipts the stored offset lags behind the file, which costs nothing on resume because
// `run` takes the offset from the file's size.
constexpr qint64 kReceiptIntervalBytes = 4194304;
constexpr double kReceiptIntervalSeconds = 1.0;
// Either limit alone lets a report through, so a slow transfer reports by time and a fast one by
// bytes.
constexpr qint64 kProgressIntervalBytes = 524288;
constexpr double kProgressIntervalSeconds = 0.1;
// Qt keeps at most this much of the body in memory; the socket waits while
// it is full, so memory stays flat however large the payload.
constexpr qint64 kReadBufferBytes = 1048576;
// Any clock reading minus this is infinite, so the first interval check passes wherever the clock
// starts counting.
constexpr double kLongAgo = -std::numeric_limits<double>::infinity();
// A server moves an archive once or twice at most; a longer chain is a loop.
constexpr int kMaxRedirects = 5;

const QString& connectionLostText() {
    static const QString text = u"The network connection was lost."_s;
    return text;
}

// Both ends are inclusive, as in the header: "bytes 400-999/1000" gives first 400, last 999, total
// 1000 and covers 600 bytes.
struct ContentRange {
    qint64 first = 0;
    qint64 last = 0;
    qint64 total = 0;
};

// A redirect may lead only where the request itself went: the same scheme,
// host and port. The address came from the server, so nothing else it names
// (another host, a local service, plain http) is ever contacted.
bool isSameOrigin(const QUrl& target, const QUrl& source) {
    // `port(443)` fills in 443 where an address names no port, so one written with ":443" equals
    // one without. A target carrying a user name or password is refused even on the same host.
    return target.isValid() && target.scheme().compare(source.scheme(), Qt::CaseInsensitive) == 0 &&
           target.host().compare(source.host(), Qt::CaseInsensitive) == 0 && target.port(443) == source.port(443) &&
           target.userInfo().isEmpty();
}

std::optional<ContentRange> parseContentRange(const QByteArray& value) {
    static const QRegularExpression pattern(u"^bytes (\\d+)-(\\d+)/(\\d+)$"_s);
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(value));
    if (!match.hasMatch())
        return std::nullopt;
    // The pattern admits any number of digits, so these flags catch values too large for 64 bits.
    bool okFirst = false, okLast = false, okTotal = false;
    const ContentRange range {match.captured(1).toLongLong(&okFirst), match.captured(2).toLongLong(&okLast),
                              match.captured(3).toLongLong(&okTotal)};
    // The last byte's index must lie below the total: "bytes 0-99/100" passes, "bytes 0-100/100"
    // does not.
    if (!okFirst || !okLast || !okTotal || range.first < 0 || range.last < range.first || range.last >= range.total)
        return std::nullopt;
    return range;
}

// The transfer follows these itself, one request per hop: Qt's own following
// of a verified redirect can send a hop twice on connections the server
// closes, and then reports a stale status for the final answer.
bool isFollowedRedirect(const QNetworkReply& reply, int status) {
    switch (status) {
    case 301:
    case 302:
    case 303:
    case 305:
    case 307:
    case 308:
        // A redirect status without an address to go to counts as a final answer, and
        // `responseReceived` then refuses it as unexpected.
        return reply.hasRawHeader("Location");
    default:
        return false;
    }
}

// What the transfer does with an accepted response.
enum class BodyStart { fromZero, append };

} // namespace

class TransferSession;

// The state of one transfer, shared by its handle and the request's thread.
// Fields under `m_lock` are marked; the receipt, offsets and times belong to
// `run` until the request starts and to the request's thread afterwards.
class TransferCore : public std::enable_shared_from_this<TransferCore> {
public:
    TransferCore(FileOps& files, const Clock& clock, ResumableModelDownloadArtifact artifact,
                 ResumableModelDownload::ProgressHandler progress, ResumableTransferOptions options)
        : m_files(files), m_clock(clock), m_transaction(files, std::move(artifact)), m_progress(std::move(progress)),
          m_options(std::move(options)), m_result(std::make_shared<OneShotResult<QString>>()) {}

    const ResumableModelDownloadArtifact& artifact() const { return m_transaction.artifact(); }
    const ResumableTransferOptions& options() const { return m_options; }
    const std::shared_ptr<OneShotResult<QString>>& result() const { return m_result; }

    // Caller's thread. Throws what `start` delivers; the outcome may also be
    // settled here without a request.
    void run(std::unique_ptr<QThread>& thread);
    // May come from another thread than the request's. With a request under way it only sets the
    // flag and posts the stop; the outcome follows from the request's thread.
    void cancel();

    void completeWithFile() { complete({}, m_transaction.artifact().downloadedFile()); }
    void completeWithError(std::exception_ptr error) { complete(std::move(error), {}); }
    bool isComplete() {
        std::lock_guard lock(m_lock);
        return m_didComplete;
    }
    // Differs from `isComplete`: between the two the request is still being stopped and its
    // receipt written.
    bool isCancelRequested() {
        std::lock_guard lock(m_lock);
        return m_cancelRequested;
    }

    void closePartialFile();
    int discardTransaction();

    // The request's thread. A finished redirect answer gives the next hop's
    // address; a refused or endless one fails the transfer.
    std::optional<QUrl> redirectTarget(QNetworkReply& reply);
    void responseReceived(QNetworkReply& reply);
    void dataReceived(QNetworkReply& reply);
    void requestFinished(QNetworkReply& reply, bool timedOut);

private:
    void complete(std::exception_ptr error, const QString& file);
    void tearDown();
    void closeWriter();
    // Fails the transfer from inside a callback, then stops the request:
    // stopping first would report the stop as the outcome.
    void failAndAbort(QNetworkReply& reply, std::exception_ptr error);
    // Returns null when the response was taken and the writer is open, otherwise the error that
    // prevented it.
    std::exception_ptr acceptResponse(QNetworkReply& reply, BodyStart start,
                                      const ResumableModelRemoteValidator& validator);
    void writeChunk(const char* data, qint64 size);
    void reportProgress(bool force);
    double now() const { return m_clock.monotonicSeconds(); }
    double wallNow() const { return m_clock.nowSeconds(); }

    // Held by reference, so both must outlive the transfer, including the work still done on the
    // request's thread.
    FileOps& m_files;
    const Clock& m_clock;
    TransferTransaction m_transaction;
    ResumableModelDownload::ProgressHandler m_progress;
    ResumableTransferOptions m_options;
    // Shared with the coroutine in `start`, which waits on it without needing this object.
    std::shared_ptr<OneShotResult<QString>> m_result;

    std::mutex m_lock;
    bool m_didComplete = false;     // m_lock
    bool m_cancelRequested = false; // m_lock
    // Not owned. The session holds a shared pointer to this core and deletes itself in `shutDown`,
    // so the core cannot disappear while the session still calls it.
    TransferSession* m_session = nullptr; // m_lock; set while a request may run
    // -1 means no open file. Whoever closes it first swaps in -1 under the lock, so the descriptor
    // is closed once even when two threads try.
    int m_writer = -1;              // cleared under m_lock at teardown

    // Stays false through followed redirects and turns true at the first final answer, which is
    // judged once however many signals arrive.
    bool m_responseDecided = false;
    int m_redirectsFollowed = 0;
    // The offset sent in the Range header. It falls back to 0 when the server sends the whole file
    // instead.
    qint64 m_requestedOffset = 0;
    // Starts at the resume offset and grows with each write, so it counts the whole file and not
    // just this request's bytes.
    qint64 m_currentOffset = 0;
    qint64 m_lastReceiptOffset = 0;
    double m_lastReceiptTime = kLongAgo;
    qint64 m_lastProgressOffset = -1;
    double m_lastProgressTime = kLongAgo;
};

// The request of one transfer, on the transfer's own thread: its network
// access manager, the reply, and the whole-resource deadline.
class TransferSession final : public QObject {
public:
    // Runs on the caller's thread, before the move to the transfer's own thread, so it creates
    // nothing that belongs to the network.
    TransferSession(std::shared_ptr<TransferCore> core, QNetworkRequest request)
        : m_core(std::move(core)), m_request(std::move(request)) {}

    void begin() {
        // A cancel that came before the request exists ends the transfer here.
        if (m_core->isCancelRequested()) {
            // Completing posts `shutDown` to this session, which is what ends the thread even
            // though no request was sent.
            m_core->completeWithError(std::make_exception_ptr(ResumableModelDownloadError::cancelled()));
            return;
        }
        // Created here because the manager and its replies must belong to the thread that runs
        // this function.
        m_network = std::make_unique<QNetworkAccessManager>();
        m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
        sendRequest();
        // One deadline for the whole resource, redirects included.
        m_deadline.setSingleShot(true);
        connect(&m_deadline, &QTimer::timeout, this, [this] {
            // Set before the abort, since aborting emits `finished` at once and the handler passes
            // this flag on to `requestFinished`.
            m_timedOut = true;
            if (m_reply && m_reply->isRunning())
                m_reply->abort();
        });
        m_deadline.start(m_core->options().resourceTimeout);
    }

    // The same request (range and all) to the address a redirect named.
    void follow(const QUrl& target) {
        // Cleared first so that `m_reply` never refers to a hop that is already over.
        QNetworkReply* previous = std::exchange(m_reply, nullptr);
        disconnect(previous, nullptr, this, nullptr);
        // This runs inside that reply's own `finished` signal, so deleting it directly would pull
        // the object out from under its caller.
        previous->deleteLater();
        m_request.setUrl(target);
        sendRequest();
    }

    // A running reply is aborted, and its `finished` signal brings the cancel to
    // `requestFinished`. If this arrives before `begin`, it calls `begin` itself, which sees the
    // flag and ends the transfer; the `begin` still queued then finds the transfer complete and
    // changes nothing.
    void abortRequest() {
        if (m_reply && m_reply->isRunning())
            m_reply->abort();
        else if (!m_network)
            begin();
    }

    // Drops the request (aborting it if it still runs; the outcome is out by
    // now) and ends the thread.
    void shutDown() {
        m_deadline.stop();
        if (m_reply) {
            // Disconnected before the abort, which would otherwise emit `finished` back into the
            // core.
            disconnect(m_reply, nullptr, this, nullptr);
            if (m_reply->isRunning())
                m_reply->abort();
            // The reply is a child of the manager, so it goes before the manager does. Deleting it
            // directly is possible because this function is reached through the event loop and not
            // from one of the reply's signals.
            delete std::exchange(m_reply, nullptr);
        }
        m_network.reset();
        QThread::currentThread()->quit();
        // The deferred deletion is still carried out as the thread finishes, and with it goes the
        // session's reference to the core.
        deleteLater();
    }

private:
    void sendRequest() {
        m_reply = m_network->get(m_request);
        m_reply->setReadBufferSize(kReadBufferBytes);
        // The handlers capture this hop's reply and not `m_reply`, which `follow` replaces.
        QNetworkReply* reply = m_reply;
        connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { m_core->responseReceived(*reply); });
        connect(reply, &QNetworkReply::readyRead, this, [this, reply] { m_core->dataReceived(*reply); });
        // The redirect question comes first. No next address can also mean that `redirectTarget`
        // has just failed the transfer; `requestFinished` then sees it complete and returns.
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            if (const std::optional<QUrl> next = m_core->redirectTarget(*reply))
                follow(*next);
            else
                m_core->requestFinished(*reply, m_timedOut);
        });
    }

    std::shared_ptr<TransferCore> m_core;
    QNetworkRequest m_request;
    std::unique_ptr<QNetworkAccessManager> m_network;
    QNetworkReply* m_reply = nullptr;
    // A child, so that it moves to the transfer's thread with the session.
    QTimer m_deadline {this};
    bool m_timedOut = false;
};

namespace {

QNetworkRequest buildRequest(const ResumableModelDownloadArtifact& artifact, const ResumableTransferOptions& options,
                             qint64 offset, const ResumableModelRemoteValidator& validator) {
    QNetworkRequest request(artifact.sourceURL);
    // This limit concerns silence: it starts afresh whenever bytes move. The session's deadline
    // bounds the total time separately.
    request.setTransferTimeout(static_cast<int>(options.idleTimeout.count()));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // A hop to a content network carries nothing of the first origin's
    // answer: no cookie is kept or sent (Qt's jar ignores ports).
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // HTTP/1.1 keeps the flow control of the read buffer plain.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Without it Qt asks for gzip and unpacks it unseen, and the byte counts
    // and ranges would no longer be the file's.
    request.setRawHeader("Accept-Encoding", "identity");
    if (offset > 0) {
        // An open-ended range: with 400 bytes on disk the header reads "bytes=400-".
        request.setRawHeader("Range", "bytes=" + QByteArray::number(offset) + '-');
        // The server continues with 206 only if its copy still matches the validator and otherwise
        // sends the whole file with 200, which `responseReceived` starts from zero. The
        // dereference relies on `run`, which passes a nonzero offset only with a usable validator.
        request.setRawHeader("If-Range", (validator.etag ? *validator.etag : *validator.lastModified).toLatin1());
    }
    request.setSslConfiguration(options.tlsConfiguration());
    return request;
}

// Turns a foreign exception into a storage error: the application's own errors give their user
// text, others their `what()`. The original stays attached.
std::exception_ptr asStorageError(const std::exception_ptr& error) {
    QString message;
    visitError(error, [&](const std::exception& held) {
        if (const auto* ours = dynamic_cast<const Error*>(&held))
            message = ours->userText();
        else
            message = QString::fromLocal8Bit(held.what());
    });
    return std::make_exception_ptr(ResumableModelDownloadError::storage(message, error));
}

// Lets callers pass on errors that already have the right type, so that they are not wrapped as
// storage errors.
bool isResumableDownloadError(const std::exception_ptr& error) {
    bool ours = false;
    visitError(error, [&](const std::exception& held) {
        ours = dynamic_cast<const ResumableModelDownloadError*>(&held) != nullptr;
    });
    return ours;
}

} // namespace

void TransferCore::run(std::unique_ptr<QThread>& thread) {
    const ResumableModelDownloadArtifact& artifact = m_transaction.artifact();
    if (!artifact.isValid())
        throw ResumableModelDownloadError::identityChanged(u"invalid_artifact_spec"_s);
    // Checked again under the lock further down; this early check spares a cancelled transfer the
    // work on disk.
    if (isCancelRequested())
        throw ResumableModelDownloadError::cancelled();
    try {
        // Only `TransferStorageError` is translated here. Anything else thrown leaves `run`
        // unchanged and reaches the caller through the result.
        m_transaction.prepareStorage();
    } catch (const TransferStorageError& error) {
        throw ResumableModelDownloadError::storage(error.code());
    }

    std::optional<ResumableModelTransferReceipt> receipt = m_transaction.loadReceipt();
    // Without a receipt for this very artifact nothing ties the bytes on disk to a server's copy.
    // Resetting it makes `resume` false below, and any partial file is removed.
    if (!receipt || !receipt->matches(artifact)) {
        m_transaction.closePartialFile();
        receipt.reset();
        m_transaction.ensureTransactionFolder();
    }
    // The recorded state alone is not enough: the finished file must also have the expected size,
    // or the transfer goes on.
    if (receipt && receipt->state == ResumableTransferState::downloaded &&
        transferFileSize(m_files, artifact.downloadedFile()) == artifact.expectedByteCount) {
        completeWithFile();
        return;
    }

    const qint64 onDisk = transferFileSize(m_files, artifact.partialFile());
    // With 1000 bytes expected, 400 on disk resume at 400, and 1000 on disk need no request at
    // all. A file of 1001 bytes cannot be a prefix of the wanted one, so it is deleted and the
    // transfer starts at 0.
    const bool resume = onDisk >= 1 && onDisk <= artifact.expectedByteCount && receipt &&
                        receipt->state == ResumableTransferState::partial && receipt->validator.isUsable();
    if (!resume && onDisk >= 1)
        m_files.unlink(QFile::encodeName(artifact.partialFile()).constData());
    m_requestedOffset = resume ? onDisk : 0;
    m_currentOffset = m_requestedOffset;

    // A range starting at the end of the file would have no bytes to ask for; a server answers
    // that with 416, which would be refused as a changed identity.
    if (resume && m_requestedOffset == artifact.expectedByteCount) {
        // Every byte arrived before, but the move to the finished name never happened.
        m_transaction.promotePartialFile();
        // The receipt says `downloaded` only after the move, so the record never runs ahead of the
        // file.
        receipt->state = ResumableTransferState::downloaded;
        receipt->offset = m_requestedOffset;
        receipt->errorClass.reset();
        receipt->updatedAt = StoredJson::referenceDateSecondsFrom1970(wallNow());
        m_transaction.setReceipt(*receipt);
        m_transaction.writeReceipt();
        completeWithFile();
        return;
    }

    // May be empty or belong to a restart; `buildRequest` uses it only when the offset is above 0.
    const ResumableModelRemoteValidator validator = receipt ? receipt->validator : ResumableModelRemoteValidator {};
    // `responseReceived` compares the answer's validator with this receipt, so it must be in place
    // before the request starts.
    if (receipt)
        m_transaction.setReceipt(*receipt);
    // The session takes shared ownership of the core, which keeps it alive until the thread has
    // finished with it.
    auto session = std::make_unique<TransferSession>(shared_from_this(),
                                                     buildRequest(artifact, m_options, m_requestedOffset, validator));
    auto worker = std::make_unique<QThread>();
    worker->setObjectName(u"murmurscribe.model-transfer."_s + artifact.identifier);
    session->moveToThread(worker.get());
    {
        // The check and the publishing of the session happen under one lock. A cancel that comes
        // earlier is seen here; one that comes later finds the session and posts to it. On the
        // throw, the unstarted thread and the session are freed by their pointers.
        std::lock_guard lock(m_lock);
        if (m_cancelRequested || m_didComplete)
            throw ResumableModelDownloadError::cancelled();
        m_session = session.get();
    }
    // From here on nobody owns the session but itself; `shutDown` deletes it.
    TransferSession* started = session.release();
    worker->start();
    // Handed to the download object, whose `cancelAndWait` waits on it.
    thread = std::move(worker);
    QMetaObject::invokeMethod(started, [started] { started->begin(); }, Qt::QueuedConnection);
}

void TransferCore::cancel() {
    TransferSession* session = nullptr;
    {
        std::lock_guard lock(m_lock);
        m_cancelRequested = true;
        // Read under the same lock that sets the flag, which is the other half of the check in
        // `run`.
        session = m_session;
    }
    // With a session the outcome is left to the request's thread, which first records the cancel
    // in the receipt. Without one there is nothing to stop, so the result settles here; if the
    // transfer is already over, `complete` ignores the call.
    if (session)
        QMetaObject::invokeMethod(session, [session] { session->abortRequest(); }, Qt::QueuedConnection);
    else
        completeWithError(std::make_exception_ptr(ResumableModelDownloadError::cancelled()));
}

void TransferCore::complete(std::exception_ptr error, const QString& file) {
    {
        std::lock_guard lock(m_lock);
        // The first outcome wins and later ones are dropped, such as the abort error that follows
        // a refusal.
        if (m_didComplete)
            return;
        m_didComplete = true;
    }
    // Runs outside the lock, which it takes itself, and before the result is delivered, so a
    // caller who sees the outcome finds the writer closed.
    tearDown();
    if (error)
        m_result->fail(std::move(error));
    else
        m_result->resolve(file);
}

void TransferCore::tearDown() {
    TransferSession* session = nullptr;
    int writer = -1;
    {
        std::lock_guard lock(m_lock);
        // Both are taken in one step under the lock, and the slow sync and close happen after it
        // is released.
        session = std::exchange(m_session, nullptr);
        writer = std::exchange(m_writer, -1);
    }
    if (writer >= 0) {
        m_files.fsync(writer);
        m_files.close(writer);
    }
    if (session)
        QMetaObject::invokeMethod(session, [session] { session->shutDown(); }, Qt::QueuedConnection);
}

// Closes without the sync that `tearDown` does. If the request still runs, its next `writeChunk`
// finds no writer and fails with "missing_writer".
void TransferCore::closeWriter() {
    int writer = -1;
    {
        std::lock_guard lock(m_lock);
        writer = std::exchange(m_writer, -1);
    }
    if (writer >= 0)
        m_files.close(writer);
}

void TransferCore::closePartialFile() {
    closeWriter();
    m_transaction.closePartialFile();
}

int TransferCore::discardTransaction() {
    closeWriter();
    return m_transaction.discardTransaction();
}

void TransferCore::failAndAbort(QNetworkReply& reply, std::exception_ptr error) {
    completeWithError(std::move(error));
    // Qt may be about to report an error status itself; stopping the reply
    // after that, from the event loop, spares it a second report.
    QPointer<QNetworkReply> pending(&reply);
    // Completing has just posted `shutDown`, which may delete the reply first; the guarded pointer
    // is then null and nothing is left to do.
    QMetaObject::invokeMethod(
        &reply, [pending] {
            if (pending && pending->isRunning())
                pending->abort();
        },
        Qt::QueuedConnection);
}

std::optional<QUrl> TransferCore::redirectTarget(QNetworkReply& reply) {
    // A reply that ended in an error is not followed even with a redirect status;
    // `requestFinished` reports it.
    if (isComplete() || m_responseDecided || reply.error() != QNetworkReply::NoError)
        return std::nullopt;
    if (!isFollowedRedirect(reply, reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()))
        return std::nullopt;
    if (isCancelRequested()) {
        completeWithError(std::make_exception_ptr(ResumableModelDownloadError::cancelled()));
        return std::nullopt;
    }
    // The count holds hops already taken, so five redirects are followed and the sixth fails the
    // transfer.
    if (m_redirectsFollowed >= kMaxRedirects) {
        logLine(kResumableModelDownloadTag, u"redirects exhausted: identifier="_s + artifact().identifier +
                                                u" count="_s + QString::number(m_redirectsFollowed));
        completeWithError(std::make_exception_ptr(ResumableModelDownloadError::network(
            u"The server redirected the download too many times."_s)));
        return std::nullopt;
    }
    // A relative address is resolved against the current hop's address and not against the first
    // one.
    const QUrl target = reply.url().resolved(QUrl::fromEncoded(reply.rawHeader("Location")));
    // Every hop is measured against the artifact's own address, so a chain cannot wander off one
    // permitted step at a time.
    const QUrl& source = artifact().sourceURL;
    const QList<QUrl>& others = artifact().redirectOrigins;
    const bool allowed = isSameOrigin(target, source) || std::any_of(others.cbegin(), others.cend(), [&](const QUrl& other) {
        // A listed origin counts only if it has the source's scheme, so the list cannot lead an
        // https download to plain http.
        return other.scheme().compare(source.scheme(), Qt::CaseInsensitive) == 0 && isSameOrigin(target, other);
    });
    if (allowed) {
        ++m_redirectsFollowed;
        return target;
    }
    // The line records the scheme and whether the host matched, but not the address itself.
    logLine(kResumableModelDownloadTag, u"redirect refused: identifier="_s + artifact().identifier + u" target_scheme="_s + target.scheme() +
                      u" same_host="_s +
                      (target.host().compare(artifact().sourceURL.host(), Qt::CaseInsensitive) == 0 ? u"true"_s
                                                                                                       : u"false"_s));
    completeWithError(std::make_exception_ptr(
        ResumableModelDownloadError::network(u"The server sent the download to another address."_s)));
    return std::nullopt;
}

// Reached from the header signal, from the first data and from the end of the request, whichever
// comes first. The flag makes the later calls return at once.
void TransferCore::responseReceived(QNetworkReply& reply) {
    if (m_responseDecided)
        return;
    if (isComplete()) {
        if (reply.isRunning())
            reply.abort();
        return;
    }
    const QVariant statusValue = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!statusValue.isValid()) {
        m_responseDecided = true;
        failAndAbort(reply, std::make_exception_ptr(ResumableModelDownloadError::network(
                                u"The server's answer was not an HTTP response."_s)));
        return;
    }
    const int status = statusValue.toInt();
    // Leaves the response undecided: `dataReceived` then throws the redirect's body away, and
    // `redirectTarget` acts once the reply has finished.
    if (isFollowedRedirect(reply, status))
        return;
    m_responseDecided = true;

    const ResumableModelRemoteValidator validator =
        ResumableModelRemoteValidator::fromHeaders(reply.rawHeader("ETag"), reply.rawHeader("Last-Modified"));
    bool lengthKnown = false;
    const qint64 declared = reply.header(QNetworkRequest::ContentLengthHeader).toLongLong(&lengthKnown);
    // -1 stands for a missing length. It never equals the expected size, so a 200 without a length
    // is refused, while a 206 may do without one because its range gives the size.
    const qint64 length = lengthKnown ? declared : -1;
    const qint64 expected = artifact().expectedByteCount;
    const qint64 requested = m_requestedOffset;
    const auto identity = [](const char* reason) {
        return std::make_exception_ptr(ResumableModelDownloadError::identityChanged(QString::fromLatin1(reason)));
    };

    std::exception_ptr refusal;
    std::optional<BodyStart> start;
    if (status == 412 || status == 416) {
        refusal = identity("range_precondition_failed");
    } else if (status >= 400) {
        refusal = std::make_exception_ptr(ResumableModelDownloadError::server(status));
    } else if (requested > 0) {
        // The server ignored the range or its copy changed. The whole file is coming, so the old
        // bytes are dropped and writing starts at 0.
        if (status == 200) {
            if (length == expected)
                start = BodyStart::fromZero;
            else
                refusal = identity("restart_length_mismatch");
        } else if (status == 206) {
            const std::optional<ContentRange> range = parseContentRange(reply.rawHeader("Content-Range"));
            const std::optional<ResumableModelTransferReceipt>& receipt = m_transaction.receipt();
            // Resuming at 400 of 1000, "bytes 400-999/1000" fits with a length of 600, since 999 -
            // 400 + 1 = 600. The validator must also match the stored one, or bytes of two
            // different copies would be joined.
            if (range && range->first == requested && range->total == expected &&
                (length <= 0 || length == range->last - range->first + 1) && receipt &&
                ResumableModelRemoteValidator::matchesForResume(validator, receipt->validator))
                start = BodyStart::append;
            else
                refusal = identity("resume_response_mismatch");
        } else {
            refusal = identity("unexpected_range_response");
        }
    } else if (status == 200) {
        if (length == expected)
            start = BodyStart::fromZero;
        else
            refusal = identity("fresh_length_mismatch");
    } else if (status == 206) {
        const std::optional<ContentRange> range = parseContentRange(reply.rawHeader("Content-Range"));
        // No range was asked for here, but a partial answer that starts at 0 and names the right
        // total serves as a fresh start.
        if (range && range->first == 0 && range->total == expected && (length <= 0 || length == range->last + 1))
            start = BodyStart::fromZero;
        else
            refusal = identity("unexpected_range_response");
    } else {
        refusal = identity("unexpected_range_response");
    }

    // Each branch above sets either a refusal or a start, so `start` holds a value whenever there
    // is no refusal.
    if (!refusal)
        refusal = acceptResponse(reply, *start, validator);
    if (!refusal)
        return;
    // A failed open or receipt write arrives as a foreign exception and becomes a storage error.
    // The cast in the other branch relies on this check.
    if (!isResumableDownloadError(refusal)) {
        refusal = asStorageError(refusal);
    } else {
        bool identityChanged = false;
        visitError(refusal, [&](const std::exception& held) {
            identityChanged = static_cast<const ResumableModelDownloadError&>(held).kind() ==
                              ResumableModelDownloadError::Kind::identityChanged;
        });
        // The server's copy is not the one the bytes on disk came from.
        if (identityChanged)
            closePartialFile();
    }
    failAndAbort(reply, std::move(refusal));
}

std::exception_ptr TransferCore::acceptResponse(QNetworkReply&, BodyStart start,
                                                const ResumableModelRemoteValidator& validator) {
    const ResumableModelDownloadArtifact& artifact = m_transaction.artifact();
    const QByteArray partial = QFile::encodeName(artifact.partialFile());
    try {
        int writer = -1;
        if (start == BodyStart::fromZero) {
            // The old file is removed and a new one created, and the offsets return to 0 because a
            // 200 may have answered a request for a later range.
            m_files.unlink(partial.constData());
            m_requestedOffset = 0;
            m_currentOffset = 0;
            writer = m_files.open(partial.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
        } else {
            // No O_CREAT: if the partial file has vanished, the open fails instead of starting a
            // new file with bytes from the middle. O_APPEND continues at its end, the offset that
            // `run` measured.
            writer = m_files.open(partial.constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0);
        }
        if (writer < 0)
            throw PosixError(errno, u"open", artifact.partialFile());
        {
            // Once published, the descriptor can be taken and closed by another thread, so from
            // here on it is reached through the lock.
            std::lock_guard lock(m_lock);
            m_writer = writer;
        }
        // A transfer resumed at 400 reports 400 reused bytes; a restarted one reports 0.
        const qint64 reused = start == BodyStart::append ? m_requestedOffset : 0;
        m_transaction.setReceipt(ResumableModelTransferReceipt::forAcceptedResponse(
            artifact, validator, m_currentOffset, reused, m_transaction.receipt(), wallNow()));
        m_lastReceiptOffset = m_currentOffset;
        m_lastReceiptTime = now();
        // Written before the first byte of the body, so even a transfer that breaks off early
        // leaves the validator a resume needs.
        m_transaction.writeReceipt();
        reportProgress(true);
        return {};
    } catch (...) {
        return std::current_exception();
    }
}

void TransferCore::dataReceived(QNetworkReply& reply) {
    if (!m_responseDecided)
        responseReceived(reply);
    if (isComplete() || !m_responseDecided) {
        // The unwanted body must still be drained. The read buffer is bounded, and if it stayed
        // full the socket would wait and `finished` would never come.
        reply.readAll();
        return;
    }
    QByteArray buffer(kReadBufferBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 count = reply.read(buffer.data(), buffer.size());
        // Zero means nothing more for now and a negative value an error or the end; both are left
        // to later signals.
        if (count <= 0)
            return;
        try {
            writeChunk(buffer.constData(), count);
        } catch (...) {
            std::exception_ptr error = std::current_exception();
            failAndAbort(reply, isResumableDownloadError(error) ? error : asStorageError(error));
            return;
        }
        if (isComplete())
            return;
    }
}

void TransferCore::writeChunk(const char* data, qint64 size) {
    int writer = -1;
    {
        std::lock_guard lock(m_lock);
        writer = m_writer;
    }
    if (writer < 0)
        throw ResumableModelDownloadError::storage(u"missing_writer"_s);
    qint64 written = 0;
    // A write may take fewer bytes than offered, so the loop continues from `written`; an
    // interrupted call is simply repeated.
    while (written < size) {
        const ssize_t count = m_files.write(writer, data + written, static_cast<size_t>(size - written));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw PosixError(errno, u"write", artifact().partialFile());
        }
        written += count;
        // Advanced after each write and not after the whole chunk, so the count still matches the
        // file if a later write fails.
        m_currentOffset += count;
    }
    const qint64 expected = artifact().expectedByteCount;
    // Checked after the write, so the surplus is already on disk. The next `run` finds a file
    // longer than expected and deletes it.
    if (m_currentOffset > expected)
        throw ResumableModelDownloadError::identityChanged(u"response_exceeded_expected_length"_s);
    if (m_currentOffset - m_lastReceiptOffset >= kReceiptIntervalBytes ||
        now() - m_lastReceiptTime >= kReceiptIntervalSeconds) {
        // A receipt exists here, because `acceptResponse` stores one before any chunk is written.
        ResumableModelTransferReceipt receipt = *m_transaction.receipt();
        receipt.offset = m_currentOffset;
        receipt.updatedAt = StoredJson::referenceDateSecondsFrom1970(wallNow());
        m_transaction.setReceipt(std::move(receipt));
        m_transaction.writeReceipt();
        m_lastReceiptOffset = m_currentOffset;
        m_lastReceiptTime = now();
    }
    // Forced at the last byte, so the handler sees the full count even if the previous report was
    // a moment ago.
    reportProgress(m_currentOffset == expected);
}

void TransferCore::requestFinished(QNetworkReply& reply, bool timedOut) {
    if (isComplete())
        return;
    const ResumableModelDownloadArtifact& artifact = m_transaction.artifact();
    if (reply.error() != QNetworkReply::NoError) {
        const bool cancelled = isCancelRequested();
        // Without a receipt no response was ever accepted, so there is no progress to record.
        if (std::optional<ResumableModelTransferReceipt> receipt = m_transaction.receipt()) {
            // Taken from the file and not from the counter, so the record states what a resume
            // will find.
            receipt->offset = transferFileSize(m_files, artifact.partialFile());
            receipt->state = ResumableTransferState::partial;
            receipt->errorClass = cancelled ? ResumableTransferErrorClass::cancel : ResumableTransferErrorClass::network;
            receipt->updatedAt = StoredJson::referenceDateSecondsFrom1970(wallNow());
            m_transaction.setReceipt(std::move(*receipt));
            try {
                m_transaction.writeReceipt();
            } catch (const std::exception&) {
                // The bytes on disk still resume; only their record lags.
            }
        }
        // A requested cancel is reported as such whatever error Qt gave for the aborted reply.
        if (cancelled) {
            completeWithError(std::make_exception_ptr(ResumableModelDownloadError::cancelled()));
            return;
        }
        // Qt reports both time-outs as a cancelled operation.
        const bool stoppedByTimeout = timedOut || reply.error() == QNetworkReply::OperationCanceledError ||
                                      reply.error() == QNetworkReply::TimeoutError;
        // A cancel by the user has returned above, so a cancelled operation at this point can only
        // be read as a time-out.
        completeWithError(std::make_exception_ptr(ResumableModelDownloadError::network(
            stoppedByTimeout ? u"The request timed out."_s : reply.errorString())));
        return;
    }
    // If no earlier signal led to a decision, the answer is judged now; a refusal completes the
    // transfer and the next check returns.
    if (!m_responseDecided)
        responseReceived(reply);
    if (isComplete())
        return;
    // Whatever is still buffered belongs to the body.
    dataReceived(reply);
    if (isComplete())
        return;

    try {
        int writer = -1;
        {
            std::lock_guard lock(m_lock);
            // Taken out of the shared field, so the `tearDown` that follows does not sync or close
            // it a second time.
            writer = std::exchange(m_writer, -1);
        }
        if (writer >= 0) {
            const int synced = m_files.fsync(writer);
            // Saved at once because `close` may overwrite `errno`, and the file is closed even
            // when the sync failed.
            const int syncError = errno;
            const int closed = m_files.close(writer);
            if (synced != 0)
                throw PosixError(syncError, u"fsync", artifact.partialFile());
            if (closed != 0)
                throw PosixError(errno, u"close", artifact.partialFile());
        }
    } catch (...) {
        completeWithError(asStorageError(std::current_exception()));
        return;
    }
    // Both the count and the size on disk must be exact. If 900 of 1000 bytes came, the transfer
    // fails as a lost connection and the partial file stays where it is.
    if (m_currentOffset != artifact.expectedByteCount ||
        transferFileSize(m_files, artifact.partialFile()) != artifact.expectedByteCount) {
        completeWithError(std::make_exception_ptr(ResumableModelDownloadError::network(connectionLostText())));
        return;
    }
    try {
        // Follows the sync and the size check, so only a complete file whose bytes were flushed
        // gets the finished name; the receipt changes after that.
        m_transaction.promotePartialFile();
        ResumableModelTransferReceipt receipt = *m_transaction.receipt();
        receipt.offset = m_currentOffset;
        receipt.state = ResumableTransferState::downloaded;
        receipt.errorClass.reset();
        receipt.updatedAt = StoredJson::referenceDateSecondsFrom1970(wallNow());
        m_transaction.setReceipt(std::move(receipt));
        m_transaction.writeReceipt();
    } catch (...) {
        completeWithError(asStorageError(std::current_exception()));
        return;
    }
    completeWithFile();
}

void TransferCore::reportProgress(bool force) {
    const double at = now();
    // Skipped only if both limits are unmet: 100 KB after 0.05 s stays silent, 100 KB after 0.2 s
    // is reported.
    if (!force && m_currentOffset - m_lastProgressOffset < kProgressIntervalBytes &&
        at - m_lastProgressTime < kProgressIntervalSeconds)
        return;
    m_lastProgressOffset = m_currentOffset;
    m_lastProgressTime = at;
    // The handler is called on the request's thread, and the transfer stands still until it
    // returns.
    if (m_progress) {
        const std::optional<ResumableModelTransferReceipt>& receipt = m_transaction.receipt();
        m_progress(m_currentOffset, artifact().expectedByteCount, receipt ? receipt->reusedBytes : 0);
    }
}

QSslConfiguration ResumableTransferOptions::tlsConfiguration() const {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // Added to the default authorities, which stay in force.
    if (!extraCertificateAuthorities.isEmpty())
        tls.addCaCertificates(extraCertificateAuthorities);
    return tls;
}

// Matches the download's idle limit, cache, cookie and TLS settings, but sends no range, asks for
// no particular encoding and leaves HTTP/2 at Qt's default.
QNetworkRequest ResumableTransferOptions::vouchingRequest(const QUrl& address) const {
    QNetworkRequest request(address);
    request.setTransferTimeout(static_cast<int>(idleTimeout.count()));
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setSslConfiguration(tlsConfiguration());
    return request;
}

std::shared_ptr<ResumableModelDownload> ResumableModelDownload::make(FileOps& files, const Clock& clock,
                                                                     ResumableModelDownloadArtifact artifact,
                                                                     ProgressHandler progressHandler,
                                                                     ResumableTransferOptions options) {
    return std::shared_ptr<ResumableModelDownload>(new ResumableModelDownload(std::make_shared<TransferCore>(
        files, clock, std::move(artifact), std::move(progressHandler), std::move(options))));
}

ResumableModelDownload::ResumableModelDownload(std::shared_ptr<TransferCore> core) : m_core(std::move(core)) {}

// Waits for the thread because destroying a `QThread` that still runs ends the program, and so
// that the progress handler is not called after the object is gone.
ResumableModelDownload::~ResumableModelDownload() { cancelAndWait(); }

const ResumableModelDownloadArtifact& ResumableModelDownload::artifact() const { return m_core->artifact(); }

QCoro::Task<QString> ResumableModelDownload::start() {
    // A copy of its own, so that after the wait the coroutine no longer touches this object, which
    // may have been destroyed by then.
    const std::shared_ptr<OneShotResult<QString>> result = m_core->result();
    try {
        m_core->run(m_thread);
    } catch (...) {
        // Failures before the request leave through the same result as later ones. If a cancel has
        // settled it already, that outcome stands.
        m_core->completeWithError(std::current_exception());
    }
    // Lives in the coroutine's frame and therefore lasts exactly as long as the wait that uses it.
    QObject anchor;
    co_return co_await result->wait(anchor);
}

void ResumableModelDownload::cancel() { m_core->cancel(); }

// Blocks until the stop has gone through: the cancel leads to an outcome, the outcome to
// `shutDown`, and that ends the thread's event loop.
void ResumableModelDownload::cancelAndWait() {
    m_core->cancel();
    // Null when no request was started, for instance when the file was already complete.
    if (m_thread)
        m_thread->wait();
}

void ResumableModelDownload::closePartialFile() { m_core->closePartialFile(); }

// The writer is closed before the transaction is discarded, and the transaction's return value is
// passed on unchanged.
int ResumableModelDownload::discardTransaction() { return m_core->discardTransaction(); }
