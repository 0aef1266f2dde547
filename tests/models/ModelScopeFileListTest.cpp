/*
 * Checks how a ModelScope file list becomes the files of one model folder, in three stages:
 * decoding JSON built in memory, forming the addresses of the list and of a file, and reading the
 * list over HTTPS from a loopback server. The helpers build one entry and one whole answer, with
 * fields that can be left out or given a wrong type. The network test serves the same kind of
 * answer, so a failure there can come from the transfer or from the decoder, and the exception
 * type tells which.
 */
#include "models/transfer/ModelScopeFileList.h"

#include "models/transfer/ResumableModelDownloadError.h"
#include "support/LoopbackHttpServer.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr auto kListTimeout = std::chrono::seconds(30);
const QString kRepository = u"zengshuishui/Qwen3-ASR-onnx"_s;
const QString kListPath = u"/api/v1/models/zengshuishui/Qwen3-ASR-onnx/repo/files"_s;
const QString kRevision = u"0123456789abcdef0123456789abcdef01234567"_s;
// 64 characters, the length of a SHA-256 digest in hex; the "short digest" case cuts one off.
const QString kDigestA = QString(64, u'a');
const QString kDigestB = QString(64, u'b');

// Size and digest are QJsonValue so that a case can pass the wrong type, such as "5" as text.
// Undefined leaves the field out altogether, which is a different input from a wrong value.
QJsonObject blob(const QString& path, QJsonValue size, QJsonValue sha256, const QString& revision = kRevision) {
    QJsonObject file {{u"Name"_s, path.section(u'/', -1)}, {u"Path"_s, path}, {u"Type"_s, u"blob"_s},
                      {u"IsLFS"_s, true}, {u"Revision"_s, revision}};
    if (!size.isUndefined())
        file.insert(u"Size"_s, size);
    if (!sha256.isUndefined())
        file.insert(u"Sha256"_s, sha256);
    return file;
}

// As in blob, Undefined drops the Success field, while false or a text is written as it stands.
QByteArray answer(const QJsonArray& files, QJsonValue success = true) {
    QJsonObject object {{u"Code"_s, 200}, {u"Data"_s, QJsonObject {{u"Files"_s, files}}}};
    if (!success.isUndefined())
        object.insert(u"Success"_s, success);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// The folder's blobs, paths inside the folder, in the list's order; the
// repository's other files and its trees are not the model's.
TEST(ModelScopeFileList, takesTheFoldersBlobsWithTheirSizesDigestsAndRevision) {
    // The tree entry lies in the wanted folder but has no size, digest or revision; it is skipped
    // and does not make the list fail. The digest in upper case is expected back in lower case.
    const QJsonArray files {
        blob(u"README.md"_s, 120, kDigestA),
        QJsonObject {{u"Path"_s, u"model_1.7B/tokenizer"_s}, {u"Type"_s, u"tree"_s}},
        blob(u"model_1.7B/encoder.onnx"_s, 2000, kDigestA.toUpper()),
        blob(u"model_1.7B/tokenizer/vocab.json"_s, 30, kDigestB),
        blob(u"model_0.6B/encoder.onnx"_s, 1000, kDigestB),
    };
    const ModelScopeFolderListing listing = decodeModelScopeFolderListing(answer(files), u"model_1.7B"_s);
    EXPECT_EQ(listing.revision, kRevision);
    // Each file keeps two paths: the one inside the folder, encoder.onnx, and the one in the
    // repository, model_1.7B/encoder.onnx, which the file address needs.
    EXPECT_EQ(listing.files,
              (std::vector<ModelScopeFile> {{u"encoder.onnx"_s, u"model_1.7B/encoder.onnx"_s, 2000, kDigestA},
                                            {u"tokenizer/vocab.json"_s, u"model_1.7B/tokenizer/vocab.json"_s, 30,
                                             kDigestB}}));
}

// A list that does not say it succeeded, or a file it does not vouch for,
// is refused whole: no file of it may be fetched.
TEST(ModelScopeFileList, refusesAListThatDoesNotVouchForEveryFile) {
    using Kind = ModelScopeListError::Kind;
    // Valid on its own, so where it stands beside a second entry, the refusal is due to that entry
    // or to the two disagreeing.
    const QJsonObject good = blob(u"model_1.7B/encoder.onnx"_s, 2000, kDigestA);
    struct Case {
        const char* label;
        QByteArray json;
        Kind kind;
    };
    // Success must be the JSON value true, and an answer without a file list counts as not
    // succeeded as well. A path with ".." or an empty segment is refused, not cleaned up:
    // model_1.7B/../decoder.onnx would lead out of the folder. Two files with different revisions
    // fail together although each is complete. A folder without blobs has a kind of its own.
    const Case cases[] = {
        {"no Success", answer({good}, QJsonValue::Undefined), Kind::notSucceeded},
        {"Success false", answer({good}, false), Kind::notSucceeded},
        {"Success as text", answer({good}, u"true"_s), Kind::notSucceeded},
        {"not JSON", "<html>busy</html>", Kind::notSucceeded},
        {"no files", R"({"Success": true, "Data": {}})", Kind::notSucceeded},
        {"no Sha256", answer({good, blob(u"model_1.7B/decoder.onnx"_s, 5, QJsonValue::Undefined)}), Kind::notVouched},
        {"no Size", answer({good, blob(u"model_1.7B/decoder.onnx"_s, QJsonValue::Undefined, kDigestB)}),
         Kind::notVouched},
        {"size zero", answer({blob(u"model_1.7B/decoder.onnx"_s, 0, kDigestB)}), Kind::notVouched},
        {"size as text", answer({blob(u"model_1.7B/decoder.onnx"_s, u"5"_s, kDigestB)}), Kind::notVouched},
        {"short digest", answer({blob(u"model_1.7B/decoder.onnx"_s, 5, kDigestB.left(63))}), Kind::notVouched},
        {"dot segment", answer({blob(u"model_1.7B/../decoder.onnx"_s, 5, kDigestB)}), Kind::notVouched},
        {"empty segment", answer({blob(u"model_1.7B//decoder.onnx"_s, 5, kDigestB)}), Kind::notVouched},
        {"two revisions", answer({good, blob(u"model_1.7B/decoder.onnx"_s, 5, kDigestB, u"other"_s)}),
         Kind::notVouched},
        {"no revision", answer({blob(u"model_1.7B/decoder.onnx"_s, 5, kDigestB, QString())}), Kind::notVouched},
        {"nothing in the folder", answer({blob(u"model_0.6B/decoder.onnx"_s, 5, kDigestB)}), Kind::emptyFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        try {
            decodeModelScopeFolderListing(c.json, u"model_1.7B"_s);
            // Reached just when nothing was thrown. An exception of another type is not caught
            // here and fails the test through GoogleTest.
            ADD_FAILURE() << "accepted";
        } catch (const ModelScopeListError& error) {
            EXPECT_EQ(error.kind(), c.kind);
        }
    }
}

// The list is asked for at master and with its subfolders, while a file address carries the exact
// revision it is given.
TEST(ModelScopeFileList, namesTheListAndEachFileAsTheServerServesThem) {
    const QUrl origin(u"https://www.modelscope.cn"_s);
    const QUrl list = modelScopeFileListURL(origin, kRepository);
    EXPECT_EQ(list.path(), kListPath);
    EXPECT_EQ(QUrlQuery(list).queryItemValue(u"Revision"_s), u"master"_s);
    EXPECT_EQ(QUrlQuery(list).queryItemValue(u"Recursive"_s), u"true"_s);
    EXPECT_EQ(modelScopeFileURL(origin, kRepository, kRevision, u"model_1.7B/tokenizer/vocab.json"_s).toString(),
              u"https://www.modelscope.cn/models/zengshuishui/Qwen3-ASR-onnx/resolve/"_s + kRevision +
                  u"/model_1.7B/tokenizer/vocab.json"_s);
    EXPECT_TRUE(isModelScopeRepository(kRepository));
    // A repository is exactly two plain segments: one or three segments, "..", a query sign and an
    // empty owner are all turned down.
    for (const QString& bad : {u"one"_s, u"a/b/c"_s, u"../b"_s, u"a/b?x"_s, u"/b"_s})
        EXPECT_FALSE(isModelScopeRepository(bad)) << bad.toStdString();
}

// The list comes over verified TLS from the origin itself: an answer that
// sends the client elsewhere, or fails, vouches for nothing.
TEST(ModelScopeFileList, isReadFromTheOriginOnly) {
    LoopbackHttpServer server(LoopbackHttpServer::Scheme::https);
    ResumableTransferOptions options;
    // The server's certificate comes from the test's own authority, so the client has to be given
    // it before the TLS handshake can succeed.
    options.extraCertificateAuthorities = server.certificateAuthorities();
    // Each call makes a new request, so it sees whatever was last served at kListPath.
    const auto read = [&] {
        return runTask(readModelScopeFolderListing(server.url(), kRepository, u"model_1.7B"_s, options), kListTimeout);
    };
    server.serve(kListPath, answer({blob(u"model_1.7B/encoder.onnx"_s, 2000, kDigestA)}));
    EXPECT_EQ(read().files.size(), 1u);
    // Taken after a single read, so exactly one request is expected. The target is compared as
    // text, including the order of the query items.
    const QList<LoopbackHttpServer::ReceivedRequest> asked = server.receivedRequests();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.front().method, QByteArray("GET"));
    EXPECT_EQ(asked.front().target, kListPath + u"?Revision=master&Recursive=true"_s);

    // The redirect is not followed; it ends as a transfer error, like the 503 below.
    server.serve(kListPath, LoopbackHttpServer::Response {302, {}, true, {{"Location", "https://elsewhere.test/"}}});
    EXPECT_THROW(read(), ResumableModelDownloadError);
    server.serve(kListPath, LoopbackHttpServer::Response {503, "busy", true, {}});
    EXPECT_THROW(read(), ResumableModelDownloadError);
    // Here the transfer itself works and the decoder refuses the content, hence the other
    // exception type.
    server.serve(kListPath, answer({blob(u"model_1.7B/encoder.onnx"_s, 2000, kDigestA)}, false));
    EXPECT_THROW(read(), ModelScopeListError);

    // Not the test's authority: the peer is not trusted.
    EXPECT_THROW(runTask(readModelScopeFolderListing(server.url(), kRepository, u"model_1.7B"_s, {}), kListTimeout),
                 ResumableModelDownloadError);
}
