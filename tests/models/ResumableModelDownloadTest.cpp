/*
 * Runs real transfers against a loopback HTTPS server and checks what each attempt leaves on disk:
 * the partial file, the finished file and the receipt. The fixture ties one artifact to a
 * generated payload, its digest, a file layer that can be told to fail and a frozen clock. A
 * typical test publishes the model with serve(), scripts a fault or cuts an attempt with
 * interruptAfter(), downloads again and compares the headers the server recorded. Attempts within
 * a test share one transactions root, so what one leaves there decides what the next one asks for.
 * A test that needs a clean start after a finished download must call discardTransaction() first.
 */
#include "models/transfer/ResumableModelDownload.h"

#include "core/Clock.h"
#include "core/PosixError.h"
#include "fakes/core/FakeClock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "models/transfer/ResumableModelDownloadError.h"
#include "models/transfer/ResumableModelTransferReceipt.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Server = LoopbackHttpServer;
using ErrorKind = ResumableModelDownloadError::Kind;

// No W/ prefix, so the tag is strong and may guard a range request. The weak tags in the cases
// below may not.
constexpr const char* kStrongTag = "\"v1-strong\"";
constexpr const char* kModified = "Tue, 01 Dec 2026 10:00:00 GMT";
// The transfer's read buffer: what Qt may hold for it beyond the bytes written.
constexpr qint64 kReadBufferBytes = 1048576;

// The seed is fixed, so a given size yields the same bytes on every run, and a failure can be
// repeated. The bytes look random, so a resume that joins the parts at the wrong offset shows up
// when the contents are compared.
QByteArray transferPayload(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(42);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(generator.bounded(256));
    return bytes;
}

QString transferSha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A file that cannot be opened reads as empty, so comparing with a non-empty payload fails the
// test instead of passing over a missing file.
QByteArray transferFileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the parent folders first, so a test can lay down a receipt or partial file before a
// transfer has run. The ASSERT macros only leave this helper; the calling test runs on after a
// failure here. The data is flushed when the file object goes out of scope.
void transferWriteFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Uses lstat, which does not follow links: a symbolic link counts as an entry even when its target
// is gone, where QFile::exists would report it as absent.
bool transferEntryExists(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// The failure a transfer ended with; fails the test when it succeeded or
// threw anything else.
ResumableModelDownloadError transferFailure(QCoro::Task<QString> task) {
    try {
        runTask(std::move(task), std::chrono::seconds(30));
    } catch (const ResumableModelDownloadError& error) {
        // Only this error type is caught here. Any other exception passes through to the test
        // framework, which reports it.
        return error;
    }
    ADD_FAILURE() << "the transfer did not fail with its own error";
    // Reached only when the transfer succeeded. The test is already marked as failed, and the
    // value merely satisfies the return type.
    return ResumableModelDownloadError::cancelled();
}

// 3150049 bytes: more than three read buffers, yet below the 4 MiB at which the receipt is
// rewritten. The odd remainder keeps the end of the file off any buffer boundary.
constexpr qsizetype kTransferSize = 3 * 1048576 + 4321;

class ResumableModelDownloadTest : public ::testing::Test {
protected:
    static constexpr qsizetype kSize = kTransferSize;

    // Built anew from the current payload, digest and server on each call, so a test that replaces
    // the payload must replace the digest with it. The path changes only the source URL: downloads
    // from other paths still end in the file that artifact() names, which expectCompleteDownload()
    // relies on.
    ResumableModelDownloadArtifact artifact(const QString& path = u"/model.zip"_s) const {
        return {u"test-model"_s, digest, server.url(path), payload.size(), digest, root.path() + u"/downloads"_s};
    }

    // The callback captures the fixture and runs on the transfer's thread, so the fixture must
    // outlive the transfer and the fields it writes are atomic. The idle time-out is copied into
    // the options here; changing it later does not alter the options of a transfer already made.
    std::shared_ptr<ResumableModelDownload> make(const ResumableModelDownloadArtifact& what) {
        ResumableTransferOptions options;
        options.idleTimeout = idleTimeout;
        options.extraCertificateAuthorities = server.certificateAuthorities();
        return ResumableModelDownload::make(files, clock, what, [this](qint64 written, qint64 expected, qint64 reused) {
            // The transfer's own thread, never the test's.
            if (QThread::currentThread() == QCoreApplication::instance()->thread())
                progressOnGuiThread = true;
            lastWritten = written;
            lastExpected = expected;
            lastReused = reused;
            ++progressReports;
        }, options);
    }

    // Makes a new transfer object for each call, so a second download() knows of the first only
    // through the files on disk.
    QString download() { return runTask(make(artifact())->start(), std::chrono::seconds(30)); }
    ResumableModelDownloadError downloadFailure() { return transferFailure(make(artifact())->start()); }

    // Publishes the payload as it is at this moment. Call it again after changing the payload, and
    // also to replace a resource published earlier under the same path. An empty tag or date
    // stands for a server that offers no such validator.
    void serve(QByteArray etag = kStrongTag, QByteArray modified = kModified) {
        server.serveResource(u"/model.zip"_s, Server::Resource {payload, {}, std::move(etag), std::move(modified), {}});
    }

    // Reads the file again on each call, so it shows the state on disk now and not a remembered
    // one. It is empty when there is no receipt, which is why tests assert it before looking
    // inside.
    std::optional<ResumableModelTransferReceipt> receipt() const {
        return ResumableModelTransferReceipt::read(files, artifact().receiptFile());
    }
    // A missing file counts as 0 bytes. The QFileInfo is new on each call and holds no cached
    // size, so the tests can poll this while a transfer is writing.
    qint64 partialSize() const { return QFileInfo(artifact().partialFile()).size(); }
    // Keeps the requests whose target starts with "/model", so hops through paths such as /hop.zip
    // or /moved.zip do not shift the positions the tests index. After one interrupted attempt,
    // entry 1 is the resume.
    QList<Server::ReceivedRequest> modelRequests() const {
        QList<Server::ReceivedRequest> requests = server.receivedRequests();
        requests.removeIf([](const Server::ReceivedRequest& r) { return !r.target.startsWith(u"/model"_s); });
        return requests;
    }

    // A first attempt cut after `bytes` of the body, as a dropped connection
    // does. Up to `bytes` are kept: Qt drops what it still held beyond a full
    // read buffer (1 MiB) when the connection closes, so a cut past the first
    // MiB may keep less. The bytes kept are returned.
    qint64 interruptAfter(qint64 bytes) {
        // The fault is scripted for the next request only; the attempt after it gets the published
        // resource. The model must therefore have been served before this is called.
        Server::Fault cut;
        cut.closeAfterBodyBytes = bytes;
        server.scriptNext(u"/model.zip"_s, cut);
        EXPECT_EQ(downloadFailure().kind(), ErrorKind::network);
        // With a cut at 1048593 bytes, 17 past the buffer, anything from 17 to 1048593 bytes may
        // remain. Callers that cut past the first MiB must go on with the returned count, not with
        // the one they asked for.
        const qint64 kept = partialSize();
        if (bytes <= kReadBufferBytes)
            EXPECT_EQ(kept, bytes);
        else
            EXPECT_TRUE(kept <= bytes && kept >= bytes - kReadBufferBytes) << kept;
        return kept;
    }

    // Checks the finished state as a whole: the file stands at its final name with the right
    // bytes, the receipt says so without an error, and no partial file is left beside it. It looks
    // at the default artifact's transaction, and so also fits downloads made from another path or
    // through a mirror.
    void expectCompleteDownload(const QString& path) {
        EXPECT_EQ(path, artifact().downloadedFile());
        EXPECT_EQ(transferFileBytes(path), payload);
        ASSERT_TRUE(receipt());
        EXPECT_EQ(receipt()->state, ResumableTransferState::downloaded);
        EXPECT_EQ(receipt()->offset, payload.size());
        EXPECT_FALSE(receipt()->errorClass);
        EXPECT_FALSE(transferEntryExists(artifact().partialFile()));
    }

    // Declared first and so destroyed last: the folder outlives the other members that work inside
    // it.
    TempDir root;
    // Mutable because receipt() is const but reads through this layer, as the transfers do. A
    // failure scripted here therefore meets the transfer's own writes and renames.
    mutable FaultInjectingFileOps files;
    // Frozen: the receipt is rewritten by bytes only, every 4 MiB.
    FakeClock clock;
    // HTTPS is needed, because an artifact with a plain http source is refused before any request.
    Server server {Server::Scheme::https};
    QByteArray payload = transferPayload(kSize);
    // Must stay below payload: members are initialised in the order they are declared, and this
    // one hashes the payload. Upper case on purpose, to show that a digest is accepted in either
    // case and recorded in lower case.
    QString digest = transferSha256(payload).toUpper();
    std::chrono::milliseconds idleTimeout {std::chrono::seconds(20)};
    std::atomic<bool> progressOnGuiThread = false;
    // lastReused starts at -1, so that a reported 0 can be told apart from no report at all.
    std::atomic<qint64> lastWritten = 0, lastExpected = 0, lastReused = -1;
    std::atomic<int> progressReports = 0;
};

} // namespace

TEST_F(ResumableModelDownloadTest, aFreshDownloadAsksForTheWholeFileUnencodedAndRecordsItsValidator) {
    serve();
    expectCompleteDownload(download());
    const QList<Server::ReceivedRequest> requests = modelRequests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_FALSE(requests[0].headers.contains("range"));
    EXPECT_FALSE(requests[0].headers.contains("if-range"));
    // A compressed body would have a length and offsets of its own, and neither the expected size
    // nor a later range would fit them.
    EXPECT_EQ(requests[0].headers.value("accept-encoding"), "identity");
    EXPECT_EQ(receipt()->validator.etag, QString::fromLatin1(kStrongTag));
    EXPECT_EQ(receipt()->reusedBytes, 0);
    // The artifact carried the digest in upper case; the receipt holds the lower-case form.
    EXPECT_EQ(receipt()->expectedSHA256, digest.toLower());
    EXPECT_EQ(lastWritten, payload.size());
    EXPECT_EQ(lastExpected, payload.size());
    EXPECT_FALSE(progressOnGuiThread);
}

TEST_F(ResumableModelDownloadTest, aFreshDownloadAnsweredWithTheWholeRangeIsAccepted) {
    serve();
    Server::Fault whole;
    whole.status = 206;
    whole.body = payload;
    // For this payload the header reads "bytes 0-3150048/3150049": the last position is inclusive,
    // hence the minus one. A 206 is fine for a request without a range as long as it covers the
    // whole file.
    whole.contentRange = "bytes 0-" + QByteArray::number(payload.size() - 1) + '/' + QByteArray::number(payload.size());
    server.scriptNext(u"/model.zip"_s, whole);
    expectCompleteDownload(download());
}

// One pairing of the validators a server offers with the one the resume must send back in
// If-Range. The name becomes part of the test's name, so it may hold only letters, digits and
// underscores.
struct ResumeCase {
    const char* name;
    QByteArray etag;
    QByteArray modified;
    QByteArray expectedIfRange;
};

class ResumableModelDownloadResume : public ResumableModelDownloadTest,
                                     public ::testing::WithParamInterface<ResumeCase> {};

TEST_P(ResumableModelDownloadResume, continuesAtThePartialSizeGuardedByTheStoredValidator) {
    serve(GetParam().etag, GetParam().modified);
    // The cut lies 17 bytes past the read buffer, so the number kept can vary. The checks below
    // use kept throughout: receipt, Range header and reuse count must all agree on it.
    const qint64 kept = interruptAfter(1048576 + 17);
    ASSERT_TRUE(receipt());
    EXPECT_EQ(receipt()->state, ResumableTransferState::partial);
    EXPECT_EQ(receipt()->errorClass, ResumableTransferErrorClass::network);
    EXPECT_EQ(receipt()->offset, kept);

    expectCompleteDownload(download());
    const QList<Server::ReceivedRequest> requests = modelRequests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[1].headers.value("range"), "bytes=" + QByteArray::number(kept) + '-');
    EXPECT_EQ(requests[1].headers.value("if-range"), GetParam().expectedIfRange);
    EXPECT_EQ(receipt()->reusedBytes, kept);
    // The progress callback must report the same reuse as the receipt, so that a display can start
    // at the resumed position instead of at zero.
    EXPECT_EQ(lastReused, kept);
}

INSTANTIATE_TEST_SUITE_P(Validators, ResumableModelDownloadResume,
                         ::testing::Values(ResumeCase {"byEntityTag", kStrongTag, kModified, kStrongTag},
                                           ResumeCase {"byLastModified", {}, kModified, kModified},
                                           // A weak tag is never stored; the date still guards.
                                           ResumeCase {"weakTagFallsBackToTheDate", "W/\"v1\"", kModified, kModified}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResumableModelDownloadTest, aWeakTagAloneIsNeverStoredSoTheNextAttemptStartsOver) {
    serve("W/\"weak\"", {});
    // These bytes are on disk, but with neither a strong tag nor a date nothing can prove that
    // they belong to the file now served, so the next request asks for all of it.
    interruptAfter(600000);
    ASSERT_TRUE(receipt());
    EXPECT_FALSE(receipt()->validator.isUsable());
    expectCompleteDownload(download());
    EXPECT_FALSE(modelRequests().at(1).headers.contains("range"));
}

// One answer to a resume and what must follow from it. Cases of kind server carry the HTTP status
// and an empty reason; the identityChanged ones carry a reason and status 0.
struct AnswerCase {
    const char* name;
    Server::Fault fault;
    ErrorKind kind;
    QString reason;
    int status;
    // The transaction reset: no payload, no receipt.
    bool reset;
};

class ResumableModelDownloadResumeAnswers : public ResumableModelDownloadTest,
                                            public ::testing::WithParamInterface<AnswerCase> {};

// Every answer to a range request that does not continue the stored bytes.
TEST_P(ResumableModelDownloadResumeAnswers, failWithTheirReason) {
    serve();
    // Leaves exactly 700000 bytes, being below the read buffer. The Content-Range values in the
    // cases are written against this offset, so the two must be changed together.
    interruptAfter(700000);
    server.scriptNext(u"/model.zip"_s, GetParam().fault);
    const ResumableModelDownloadError error = downloadFailure();
    EXPECT_EQ(error.kind(), GetParam().kind);
    EXPECT_EQ(error.message(), GetParam().reason);
    EXPECT_EQ(error.statusCode(), GetParam().status);
    // A reset removes the partial file and the receipt together; one without the other would
    // describe bytes that are not there. A 404 or 503 says nothing about the stored bytes, so both
    // stay for a later attempt. The transaction folder remains in either case.
    EXPECT_EQ(transferEntryExists(artifact().partialFile()), !GetParam().reset);
    EXPECT_EQ(receipt().has_value(), !GetParam().reset);
    EXPECT_TRUE(transferEntryExists(artifact().transactionFolder()));
}

namespace {

// Lets a fault be built inside an expression, so that each case in a table states just the fields
// that differ from a normal answer.
Server::Fault transferFault(std::function<void(Server::Fault&)> set) {
    Server::Fault fault;
    set(fault);
    return fault;
}

const QByteArray kSizeText = QByteArray::number(kTransferSize);

} // namespace

// The answers fall into two groups. Plain server errors keep the stored bytes; answers that
// contradict them, or cannot be matched to them, reset the transaction. The range that does not
// parse ends at 5, before its own start at 700000.
INSTANTIATE_TEST_SUITE_P(
    Answers, ResumableModelDownloadResumeAnswers,
    ::testing::Values(
        AnswerCase {"preconditionFailed", transferFault([](Server::Fault& f) { f.status = 412; }),
                    ErrorKind::identityChanged, u"range_precondition_failed"_s, 0, true},
        AnswerCase {"rangeNotSatisfiable", transferFault([](Server::Fault& f) { f.status = 416; }),
                    ErrorKind::identityChanged, u"range_precondition_failed"_s, 0, true},
        AnswerCase {"notFound", transferFault([](Server::Fault& f) { f.status = 404; }), ErrorKind::server, {}, 404,
                    false},
        AnswerCase {"serverError", transferFault([](Server::Fault& f) { f.status = 503; }), ErrorKind::server, {}, 503,
                    false},
        AnswerCase {"wholeFileOfAnotherLength",
                    transferFault([](Server::Fault& f) {
                        // A 200 normally means starting again from zero, but this one offers 5
                        // bytes where 3150049 are expected, so it cannot be the same model.
                        f.status = 200;
                        f.body = "short";
                    }),
                    ErrorKind::identityChanged, u"restart_length_mismatch"_s, 0, true},
        AnswerCase {"wholeFileOfUnknownLength",
                    transferFault([](Server::Fault& f) {
                        f.status = 200;
                        f.body = "no length";
                        // With no Content-Length, the size of the restarted file cannot be checked
                        // up front, and the answer is refused just like a wrong length.
                        f.contentLength = Server::omitted;
                    }),
                    ErrorKind::identityChanged, u"restart_length_mismatch"_s, 0, true},
        AnswerCase {"rangeStartingElsewhere",
                    transferFault([](Server::Fault& f) {
                        // Well formed and with the right total, but it starts 100000 bytes before
                        // the end of the stored part. Appending it would repeat those bytes.
                        f.contentRange = "bytes 600000-" + QByteArray::number(kTransferSize - 1) +
                                         '/' + kSizeText;
                    }),
                    ErrorKind::identityChanged, u"resume_response_mismatch"_s, 0, true},
        AnswerCase {"rangeOfAnotherTotal",
                    transferFault([](Server::Fault& f) {
                        // The start fits the stored part, but the total is 3150050 instead of
                        // 3150049: the range belongs to another file.
                        f.contentRange = "bytes 700000-" + QByteArray::number(kTransferSize - 1) +
                                         '/' + QByteArray::number(kTransferSize + 1);
                    }),
                    ErrorKind::identityChanged, u"resume_response_mismatch"_s, 0, true},
        AnswerCase {"rangeThatDoesNotParse",
                    transferFault([](Server::Fault& f) { f.contentRange = "bytes 700000-5/" + kSizeText; }),
                    ErrorKind::identityChanged, u"resume_response_mismatch"_s, 0, true},
        AnswerCase {"rangeWithAnotherTag",
                    transferFault([](Server::Fault& f) { f.etag = std::optional<QByteArray>("\"v2\""); }),
                    ErrorKind::identityChanged, u"resume_response_mismatch"_s, 0, true},
        AnswerCase {"notModified", transferFault([](Server::Fault& f) { f.status = 304; }),
                    ErrorKind::identityChanged, u"unexpected_range_response"_s, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResumableModelDownloadTest, aResumeAnsweredWithTheWholeFileStartsAgainFromZero) {
    serve();
    interruptAfter(900000);
    // The server changed its copy: the tag no longer matches, so it sends all.
    server.serveResource(u"/model.zip"_s, Server::Resource {payload, {}, "\"v2\"", {}, {}});
    expectCompleteDownload(download());
    EXPECT_EQ(modelRequests().at(1).headers.value("range"), "bytes=900000-");
    // The 900000 stored bytes were given up, so none count as reused, and the new tag replaces the
    // old one for any later resume.
    EXPECT_EQ(receipt()->reusedBytes, 0);
    EXPECT_EQ(receipt()->validator.etag, u"\"v2\""_s);
}

// The same kinds of mismatch, met by a request that sent no range. A declared length of 10, a
// range from 5 to 9 and a 201 must each be refused, even though there are no stored bytes to
// contradict.
TEST_F(ResumableModelDownloadTest, freshAnswersOfTheWrongShapeFail) {
    struct Case {
        const char* name;
        Server::Fault fault;
        QString reason;
    };
    const Case cases[] = {
        {"otherLength", transferFault([](Server::Fault& f) { f.contentLength = std::optional<qint64>(10); }),
         u"fresh_length_mismatch"_s},
        {"rangeNotFromZero", transferFault([](Server::Fault& f) {
             f.status = 206;
             f.contentRange = "bytes 5-9/" + kSizeText;
         }),
         u"unexpected_range_response"_s},
        {"created", transferFault([](Server::Fault& f) { f.status = 201; }), u"unexpected_range_response"_s},
    };
    serve();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.scriptNext(u"/model.zip"_s, c.fault);
        const ResumableModelDownloadError error = downloadFailure();
        EXPECT_EQ(error.kind(), ErrorKind::identityChanged);
        EXPECT_EQ(error.message(), c.reason);
    }
}

TEST_F(ResumableModelDownloadTest, aTruncatedBodyFailsAsNetworkAndAnOverrunAsExceedingTheLength) {
    serve();
    interruptAfter(12345);
    // Below the read buffer, so the offset is exact. The next attempt resumes from here and then
    // overruns.
    EXPECT_EQ(receipt()->offset, 12345);

    // Without a declared length only the total of the bytes can tell.
    Server::Fault overrun;
    overrun.contentLength = Server::omitted;
    overrun.extraBodyBytes = 100;
    server.scriptNext(u"/model.zip"_s, overrun);
    const ResumableModelDownloadError error = downloadFailure();
    EXPECT_EQ(error.kind(), ErrorKind::identityChanged);
    EXPECT_EQ(error.message(), u"response_exceeded_expected_length"_s);
    // The surplus reaches the disk before the total is found to be too large: 3150049 expected
    // bytes plus 100. The file is thus longer than the model, which is how the next attempt can
    // tell that it is no prefix to resume from.
    EXPECT_EQ(partialSize(), kSize + 100);
    // The oversized part is not kept for a resume: the next attempt starts over.
    expectCompleteDownload(download());
    EXPECT_FALSE(modelRequests().last().headers.contains("range"));
}

TEST_F(ResumableModelDownloadTest, aSlowBodyCompletesAndAStalledOneTimesOutAndResumes) {
    // Set before any transfer is made, since make() copies it into the options.
    idleTimeout = std::chrono::milliseconds(800);
    Server::Resource slow {payload, {}, kStrongTag, {}, {}};
    // Each pause is well inside the idle time-out; the whole body takes longer.
    slow.fault.chunkDelay = std::chrono::milliseconds(60);
    // 3150049 bytes in chunks of 131072 make 25 chunks. At 60 ms a pause, the body takes about 1.4
    // s, well beyond the 800 ms time-out, so the test passes only if the time-out measures silence
    // and not the whole duration.
    slow.fault.chunkBytes = 128 * 1024;
    server.serveResource(u"/model.zip"_s, slow);
    expectCompleteDownload(download());

    // Without this the finished file would be handed back and the stalled answer never requested.
    ASSERT_EQ(make(artifact())->discardTransaction(), 0);
    serve();
    Server::Fault stall;
    stall.stallAfterBodyBytes = 500000;
    server.scriptNext(u"/model.zip"_s, stall);
    const ResumableModelDownloadError error = downloadFailure();
    EXPECT_EQ(error.kind(), ErrorKind::network);
    // The connection is still open when the time-out strikes, and all bytes sent before the stall
    // have been written.
    EXPECT_EQ(partialSize(), 500000);
    EXPECT_EQ(receipt()->errorClass, ResumableTransferErrorClass::network);
    server.releaseStalls();
    expectCompleteDownload(download());
    EXPECT_EQ(modelRequests().last().headers.value("range"), "bytes=500000-");
}

TEST_F(ResumableModelDownloadTest, redirectsAreFollowedOnlyWithinTheSourcesOrigin) {
    serve();
    Server::Fault toHttps;
    toHttps.status = 302;
    toHttps.headers = {{"Location", server.url(u"/model.zip"_s).toEncoded()}};
    server.scriptNext(u"/moved.zip"_s, toHttps);
    // The redirect stays on the same scheme, host and port, so it is followed without the artifact
    // naming any extra origin.
    expectCompleteDownload(runTask(make(artifact(u"/moved.zip"_s))->start(), std::chrono::seconds(30)));

    Server plain;
    plain.serveResource(u"/model.zip"_s, Server::Resource {payload, {}, kStrongTag, {}, {}});
    Server::Fault toHttp;
    toHttp.status = 302;
    toHttp.headers = {{"Location", plain.url(u"/model.zip"_s).toEncoded()}};
    server.scriptNext(u"/insecure.zip"_s, toHttp);
    // The source URL differs from that of the finished download above, so that file does not
    // answer this attempt and the redirect is really met. The count of 0 below shows that the
    // refusal comes before the http server is contacted.
    EXPECT_EQ(transferFailure(make(artifact(u"/insecure.zip"_s))->start()).kind(), ErrorKind::network);
    EXPECT_EQ(plain.requestCount(u"/model.zip"_s), 0);

    // Another port, another loopback address: listened on, never reached.
    for (const char* address : {"127.0.0.1", "127.0.0.2"}) {
        SCOPED_TRACE(address);
        QTcpServer elsewhere;
        // Port 0 lets the system pick a free one. The socket really listens, so a connection
        // attempt would succeed and be seen; a closed port would prove nothing.
        ASSERT_TRUE(elsewhere.listen(QHostAddress(QString::fromLatin1(address)), 0));
        QUrl target = server.url(u"/model.zip"_s);
        target.setHost(QString::fromLatin1(address));
        target.setPort(elsewhere.serverPort());
        Server::Fault away;
        away.status = 302;
        away.headers = {{"Location", target.toEncoded()}};
        server.scriptNext(u"/away.zip"_s, away);
        LogCapture log;
        const ResumableModelDownloadError error = transferFailure(make(artifact(u"/away.zip"_s))->start());
        EXPECT_EQ(error.kind(), ErrorKind::network);
        EXPECT_EQ(error.message(), u"The server sent the download to another address."_s);
        // Returns at once and is true only if a connection is already pending.
        EXPECT_FALSE(elsewhere.waitForNewConnection(0));
        EXPECT_TRUE(log.contains(u"[ModelTransfer] redirect refused: identifier=test-model target_scheme=https same_host="_s +
                                 (qstrcmp(address, "127.0.0.1") == 0 ? u"true"_s : u"false"_s)));
    }

    // An origin the catalogue names for its downloads is followed, and only
    // with the source's own scheme.
    {
        Server mirror {Server::Scheme::https};
        mirror.serveResource(u"/model.zip"_s, Server::Resource {payload, {}, kStrongTag, {}, {}});
        Server::Fault toMirror;
        toMirror.status = 302;
        toMirror.headers = {{"Location", mirror.url(u"/model.zip"_s).toEncoded()}};
        server.scriptNext(u"/mirrored.zip"_s, toMirror);
        ResumableModelDownloadArtifact mirrored = artifact(u"/mirrored.zip"_s);
        // Only this copy of the artifact names the mirror. The two addresses tried above were
        // refused because their artifacts named no other origin.
        mirrored.redirectOrigins = {mirror.url()};
        expectCompleteDownload(runTask(make(mirrored)->start(), std::chrono::seconds(30)));
        EXPECT_EQ(mirror.requestCount(u"/model.zip"_s), 1);

        // The next attempt uses the same source URL as the one just finished, so its result has to
        // go first. Discarding through artifact() reaches it, because the transaction does not
        // depend on the source path.
        ASSERT_EQ(make(artifact())->discardTransaction(), 0);
        Server plainMirror;
        plainMirror.serveResource(u"/model.zip"_s, Server::Resource {payload, {}, kStrongTag, {}, {}});
        toMirror.headers = {{"Location", plainMirror.url(u"/model.zip"_s).toEncoded()}};
        server.scriptNext(u"/mirrored.zip"_s, toMirror);
        // The origin is named exactly, yet its scheme is http where the source uses https. Being
        // listed does not permit the step down.
        mirrored.redirectOrigins = {plainMirror.url()};
        EXPECT_EQ(transferFailure(make(mirrored)->start()).kind(), ErrorKind::network);
        EXPECT_EQ(plainMirror.requestCount(u"/model.zip"_s), 0);
    }

    // A loop of redirects ends after a few hops, each asked for once.
    Server::Fault loop;
    loop.status = 302;
    loop.headers = {{"Location", "/loop.zip"}};
    // Ten answers are scripted, more than will be used, so that the limit ends the loop and not a
    // lack of redirects. Six requests are the first one plus five followed hops.
    for (int i = 0; i < 10; ++i)
        server.scriptNext(u"/loop.zip"_s, loop);
    EXPECT_EQ(transferFailure(make(artifact(u"/loop.zip"_s))->start()).kind(), ErrorKind::network);
    EXPECT_EQ(server.requestCount(u"/loop.zip"_s), 6);

    // A resumed download keeps its range through relative hops.
    ASSERT_EQ(make(artifact())->discardTransaction(), 0);
    const qint64 kept = interruptAfter(600000);
    Server::Fault hop;
    hop.status = 301;
    hop.headers = {{"Location", "/hop.zip"}};
    server.scriptNext(u"/model.zip"_s, hop);
    Server::Fault back;
    back.status = 307;
    // Relative to /hop.zip this resolves to /model.zip. The first request there used up the
    // scripted redirect, so the second gets the model itself.
    back.headers = {{"Location", "model.zip"}};
    server.scriptNext(u"/hop.zip"_s, back);
    expectCompleteDownload(download());
    EXPECT_EQ(server.requestCount(u"/hop.zip"_s), 1);
    EXPECT_EQ(modelRequests().last().headers.value("range"), "bytes=" + QByteArray::number(kept) + '-');
}

// A hub answers the first request and hands the client on to its content
// network: what the hub set (a cookie, here on the same loopback host) must
// not ride along, and the hop asks for nothing but the bytes.
TEST_F(ResumableModelDownloadTest, aHopToTheContentNetworkCarriesNothingOfTheFirstOrigin) {
    // A second server has its own port and is therefore another origin. Cookies are not bound to a
    // port, so one set by the first server would be sent here too if the transfer kept cookies.
    Server content {Server::Scheme::https};
    content.serveResource(u"/objects/model.zip"_s, Server::Resource {payload, {}, kStrongTag, {}, {}});
    Server::Fault hand;
    hand.status = 302;
    hand.headers = {{"Location", content.url(u"/objects/model.zip"_s).toEncoded()},
                    {"Set-Cookie", "hub_session=secret; Path=/"}};
    // Scripted twice, as both the cut attempt and the resume begin at the hub again and each uses
    // up one redirect.
    server.scriptNext(u"/hub.zip"_s, hand);
    server.scriptNext(u"/hub.zip"_s, hand);
    ResumableModelDownloadArtifact handed = artifact(u"/hub.zip"_s);
    handed.redirectOrigins = {content.url()};
    // Within the first read buffer, so every byte sent is kept.
    const qint64 kept = 600000;
    Server::Fault cut;
    cut.closeAfterBodyBytes = kept;
    content.scriptNext(u"/objects/model.zip"_s, cut);
    EXPECT_EQ(transferFailure(make(handed)->start()).kind(), ErrorKind::network);
    const QString path = runTask(make(handed)->start(), std::chrono::seconds(30));
    EXPECT_EQ(transferFileBytes(path), payload);

    const QList<Server::ReceivedRequest> fetched = content.receivedRequests();
    ASSERT_EQ(fetched.size(), 2);
    for (const Server::ReceivedRequest& request : fetched) {
        // Gathers the header names, sorted, so that a failure message can show the whole set that
        // was sent.
        QStringList names;
        for (auto it = request.headers.cbegin(); it != request.headers.cend(); ++it)
            names.append(QString::fromLatin1(it.key()));
        names.sort();
        EXPECT_FALSE(request.headers.contains("cookie")) << names.join(u' ').toStdString();
        EXPECT_FALSE(request.headers.contains("authorization"));
        // Qt's own headers, the cache bypass ("cache-control", "pragma") and
        // the transfer's range: nothing else.
        const QStringList allowed {u"accept-encoding"_s, u"accept-language"_s, u"cache-control"_s, u"connection"_s,
                                   u"host"_s, u"if-range"_s, u"pragma"_s, u"range"_s, u"user-agent"_s};
        for (const QString& name : names)
            EXPECT_TRUE(allowed.contains(name)) << name.toStdString();
    }
    // The resume asks the content network for the rest, guarded by its tag.
    EXPECT_EQ(fetched[1].headers.value("range"), "bytes=" + QByteArray::number(kept) + '-');
    EXPECT_EQ(fetched[1].headers.value("if-range"), QByteArray(kStrongTag));
    // The second attempt comes after the hub has set its cookie, so this also shows that nothing
    // is carried over to a later request to the hub itself.
    for (const Server::ReceivedRequest& request : server.receivedRequests())
        EXPECT_FALSE(request.headers.contains("cookie"));
}

TEST_F(ResumableModelDownloadTest, whatIsCompleteOnDiskIsHandedBackWithoutARequest) {
    serve();
    expectCompleteDownload(download());
    expectCompleteDownload(download());
    // Two complete downloads, one request: the second was answered from the finished file.
    EXPECT_EQ(modelRequests().size(), 1);

    // All bytes arrived before, but were never moved to the finished name.
    ResumableModelTransferReceipt partial = *receipt();
    // Imitates a stop between the last byte and the final rename: the partial file is full, the
    // offset equals the size, and only the state is still partial. All that is left to do is the
    // move, which needs no request.
    partial.state = ResumableTransferState::partial;
    ASSERT_TRUE(QFile::rename(artifact().downloadedFile(), artifact().partialFile()));
    transferWriteFile(artifact().receiptFile(), partial.encoded());
    expectCompleteDownload(download());
    EXPECT_EQ(modelRequests().size(), 1);
}

TEST_F(ResumableModelDownloadTest, bytesThatCannotBeResumedAreDroppedAndTheRequestAsksForAll) {
    struct Case {
        const char* name;
        qint64 partBytes;
        bool withValidator;
    };
    const Case cases[] = {{"oversized", kSize + 1, true}, {"noValidator", 1000, false}};
    serve();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Writes the transaction by hand instead of interrupting a transfer, since an interrupted
        // one would not leave these combinations.
        ResumableModelTransferReceipt stored = ResumableModelTransferReceipt::forAcceptedResponse(
            artifact(), c.withValidator ? ResumableModelRemoteValidator {u"\"v1-strong\""_s, {}}
                                        : ResumableModelRemoteValidator {},
            0, 0, std::nullopt, 0);
        transferWriteFile(artifact().receiptFile(), stored.encoded());
        // In the oversized case left() returns the whole payload and the bool converts to a length
        // of 1, adding a single 'x': 3150050 bytes. In the other case the length is 0 and the part
        // is simply the first 1000 bytes.
        transferWriteFile(artifact().partialFile(), payload.left(c.partBytes) + QByteArray(c.partBytes > kSize, 'x'));
        expectCompleteDownload(download());
        EXPECT_FALSE(modelRequests().last().headers.contains("range"));
        // Otherwise the next case would meet the finished file of this one.
        ASSERT_EQ(make(artifact())->discardTransaction(), 0);
    }
}

TEST_F(ResumableModelDownloadTest, aCancelBeforeTheRequestEndsAtOnceAndOneDuringTheBodyIsRecorded) {
    serve();
    const std::shared_ptr<ResumableModelDownload> early = make(artifact());
    // Cancelled before start(): the request must not go out at all, which the empty list of
    // requests confirms.
    early->cancel();
    EXPECT_EQ(transferFailure(early->start()).kind(), ErrorKind::cancelled);
    EXPECT_TRUE(modelRequests().isEmpty());

    Server::Fault stall;
    stall.stallAfterBodyBytes = 300000;
    server.scriptNext(u"/model.zip"_s, stall);
    const std::shared_ptr<ResumableModelDownload> running = make(artifact());
    QCoro::Task<QString> started = running->start();
    // Waits until all the bytes sent are on disk, so that the cancel strikes during the body and
    // the offset recorded afterwards is a known number.
    ASSERT_TRUE(spinUntil([&] { return partialSize() == 300000; }));
    running->cancel();
    EXPECT_EQ(transferFailure(std::move(started)).kind(), ErrorKind::cancelled);
    ASSERT_TRUE(receipt());
    // A cancel keeps its own error class in the receipt, apart from network failures, while the
    // offset still allows a resume.
    EXPECT_EQ(receipt()->errorClass, ResumableTransferErrorClass::cancel);
    EXPECT_EQ(receipt()->offset, 300000);
}

TEST_F(ResumableModelDownloadTest, onlyWellFormedArtifactsAreFetched) {
    serve();
    // Each change works on a copy of a valid artifact, so exactly one property is wrong at a time.
    // The digest cases cover length (63 digits instead of 64) and content (a 'g' at the right
    // length) separately.
    struct Case {
        const char* name;
        std::function<void(ResumableModelDownloadArtifact&)> change;
        bool valid;
    };
    // The valid one last: nothing at all may be created before it.
    const Case cases[] = {
        {"plainHttp", [](ResumableModelDownloadArtifact& a) { a.sourceURL.setScheme(u"http"_s); }, false},
        {"shortDigest", [](ResumableModelDownloadArtifact& a) { a.expectedSHA256.chop(1); }, false},
        {"notHex", [](ResumableModelDownloadArtifact& a) { a.expectedSHA256[10] = u'g'; }, false},
        {"blankIdentifier", [](ResumableModelDownloadArtifact& a) { a.identifier = u" \n"_s; }, false},
        {"noBytes", [](ResumableModelDownloadArtifact& a) { a.expectedByteCount = 0; }, false},
        {"capitalScheme",
         [](ResumableModelDownloadArtifact& a) { a.sourceURL = QUrl(a.sourceURL.toString().replace(u"https"_s, u"HTTPS"_s)); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResumableModelDownloadArtifact what = artifact();
        c.change(what);
        const std::shared_ptr<ResumableModelDownload> transfer = make(what);
        if (c.valid) {
            EXPECT_EQ(transferFileBytes(runTask(transfer->start(), std::chrono::seconds(30))), payload);
            EXPECT_EQ(transfer->discardTransaction(), 0);
            continue;
        }
        const ResumableModelDownloadError error = transferFailure(transfer->start());
        EXPECT_EQ(error.kind(), ErrorKind::identityChanged);
        EXPECT_EQ(error.message(), u"invalid_artifact_spec"_s);
        EXPECT_FALSE(transferEntryExists(root.path() + u"/downloads"_s));
    }
}

TEST_F(ResumableModelDownloadTest, aLinkedTransactionsRootIsRefusedBeforeAnythingIsCreated) {
    serve();
    const QString elsewhere = root.path() + u"/elsewhere"_s;
    QDir().mkpath(elsewhere);
    // The link points to a real, writable folder, so only an explicit check for links can stop the
    // transfer; creating files through it would work.
    ASSERT_EQ(::symlink(QFile::encodeName(elsewhere).constData(),
                        QFile::encodeName(root.path() + u"/downloads"_s).constData()),
              0);
    const ResumableModelDownloadError error = downloadFailure();
    EXPECT_EQ(error.kind(), ErrorKind::storage);
    EXPECT_EQ(error.message(), u"transactions_root_is_symbolic_link"_s);
    // Nothing was written through the link, and no request was sent either: the folder is checked
    // before the network is used.
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    EXPECT_TRUE(modelRequests().isEmpty());
}

namespace {

// The failure may be held as a PosixError or as one of the program's own errors. The first is
// compared by its number, the second by the name ENOSPC in its code or log detail. Both are looked
// for among everything visitError() visits, so the test does not depend on how deep the cause
// lies.
bool transferWrapsErrno(const ResumableModelDownloadError& error, int expected) {
    bool found = false;
    visitError(error.underlyingError(), [&](const std::exception& held) {
        if (const auto* posix = dynamic_cast<const PosixError*>(&held))
            found = posix->errorNumber() == expected;
        else if (const auto* ours = dynamic_cast<const Error*>(&held))
            found = ours->code().contains(u"ENOSPC"_s) || ours->logDetail().contains(u"ENOSPC"_s);
    });
    return found;
}

} // namespace

TEST_F(ResumableModelDownloadTest, aFullDiskWhileReceivingKeepsTheBytesWrittenForTheNextAttempt) {
    serve();
    // Written first: the folder's backup tag, the accepted receipt and one
    // body chunk; the next chunk finds the disk full.
    files.failNext(FileOps::Op::write, ENOSPC, 3);
    const ResumableModelDownloadError error = downloadFailure();
    EXPECT_EQ(error.kind(), ErrorKind::storage);
    EXPECT_TRUE(transferWrapsErrno(error, ENOSPC));
    const qint64 kept = partialSize();
    EXPECT_GT(kept, 0);
    EXPECT_LT(kept, payload.size());
    // The partial file must be a true prefix of the payload; otherwise the resume below would join
    // wrong bytes to right ones.
    EXPECT_EQ(transferFileBytes(artifact().partialFile()), payload.left(kept));

    expectCompleteDownload(download());
    EXPECT_EQ(modelRequests().last().headers.value("range"), "bytes=" + QByteArray::number(kept) + '-');
}

TEST_F(ResumableModelDownloadTest, aFullDiskAtTheReceiptOrThePromotionEndsAsStorageAndResumes) {
    // 9437184 bytes, enough to cross both the 4 MiB and the 8 MiB mark at which the receipt is
    // rewritten. Payload and digest are replaced before serve(), so that the server and the
    // artifact agree.
    payload = transferPayload(9 * 1048576);
    digest = transferSha256(payload);
    serve();
    // Put in place first: the folder's backup tag and the accepted receipt;
    // the receipt rewritten at 4 MiB is not.
    files.failNext(FileOps::Op::rename, ENOSPC, 2);
    EXPECT_EQ(downloadFailure().kind(), ErrorKind::storage);
    const qint64 kept = partialSize();
    EXPECT_GE(kept, 4194304);
    expectCompleteDownload(download());
    EXPECT_EQ(modelRequests().last().headers.value("range"), "bytes=" + QByteArray::number(kept) + '-');

    ASSERT_EQ(make(artifact())->discardTransaction(), 0);
    // The tag and the receipts at acceptance, 4 MiB and 8 MiB are put in
    // place; then the promotion fails.
    files.failNext(FileOps::Op::rename, ENOSPC, 4);
    EXPECT_EQ(downloadFailure().kind(), ErrorKind::storage);
    // All 9 MiB are on disk and only the final rename failed. The next attempt therefore has just
    // the promotion to do, and the number of requests must not grow.
    EXPECT_EQ(partialSize(), payload.size());
    const int requestsBefore = static_cast<int>(modelRequests().size());
    expectCompleteDownload(download());
    EXPECT_EQ(modelRequests().size(), requestsBefore);
}

TEST_F(ResumableModelDownloadTest, aTransferKilledMidBodyResumesAtThePartialFilesSize) {
    serve();
    Server::Fault stall;
    stall.stallAfterBodyBytes = 1500000;
    server.scriptNext(u"/model.zip"_s, stall);
    const ResumableModelDownloadArtifact what = artifact();
    QProcess child;
    // Runs the transfer in a process of its own, because SIGKILL would end the test as well. The
    // arguments are positional, and the last one names the certificate file of this test's server.
    child.start(QString::fromLocal8Bit(TRANSFER_CHILD_PATH),
                {what.identifier, what.transactionsRoot, what.sourceURL.toString(), QString::number(what.expectedByteCount),
                 what.expectedSHA256, server.certificatePath()});
    ASSERT_TRUE(child.waitForStarted());
    // A stall leaves the connection open, so the count is exact even though it lies beyond the 1
    // MiB buffer; a cut there could have lost some bytes.
    ASSERT_TRUE(spinUntil([&] { return partialSize() == 1500000; }, std::chrono::seconds(30)));
    ASSERT_EQ(::kill(static_cast<pid_t>(child.processId()), SIGKILL), 0);
    ASSERT_TRUE(child.waitForFinished());
    // Confirms that the signal ended the child, and that it had not failed or finished by itself
    // before.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    expectCompleteDownload(download());
    // SIGKILL cannot be handled, so the child had no chance to record its final offset. Resuming
    // at 1500000 shows that the size of the partial file decides.
    EXPECT_EQ(modelRequests().last().headers.value("range"), "bytes=1500000-");
}
