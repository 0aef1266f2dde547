/*
 * Checks how the catalogue of language models is built with and without a model server, and how
 * the value types beside it compare and describe themselves. Server JSON is first decoded into a
 * ModelServerCatalogue, which LLMModelCatalogue::fromModelServer then turns into entries whose
 * URL, size and digest are compared field by field. Without a server the entry still exists but
 * offers no download. The later tests pin model identity, installation state equality and the
 * error texts, and need no server. The tests share constants and two helpers but no mutable state,
 * so they can run in any order.
 */
#include "llm/models/LLMModel.h"

#include "LLMModelFixture.h"
#include "models/ModelServerCatalogue.h"
#include "support/PrintTo.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using State = LLMInstallationState;

// The leading slash belongs to the value: "archives" is keyed by this path with the slash, while
// "files" below is keyed by the bare file name. A key in the wrong form would simply count as not
// listed.
constexpr QStringView kCatalogueGemmaPath = u"/gemma-4-E4B-it-UD-Q4_K_XL.gguf";
// 64 lower-case hex digits, the length of a SHA-256. Some cases feed it in upper case and still
// expect this spelling, so the digest has to come out in lower case.
const QString kDigest = u"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"_s;

// Relies on the catalogue holding exactly one model, which makes front() the Gemma entry. Adding a
// second model fails the size expectation in every test that goes through here. The entry is
// returned by value because the catalogue ends with this function.
LLMModel gemmaOf(const std::optional<ModelServerCatalogue>& server) {
    const LLMModelCatalogue catalogue = LLMModelCatalogue::fromModelServer(server);
    EXPECT_EQ(catalogue.models.size(), 1u);
    return catalogue.models.front();
}

// Throws the decoder's own problem text, so a slip in a test's JSON ends that test with the
// reason, and a server that was never decoded can't reach the comparisons.
ModelServerCatalogue decodedServer(const QByteArray& json) {
    QString problem;
    const std::optional<ModelServerCatalogue> server = ModelServerCatalogue::decoded(json, &problem);
    if (!server)
        throw std::runtime_error(problem.toStdString());
    return *server;
}

} // namespace

TEST(LLMModelCatalogue, findsOnlyTheExactId) {
    const LLMModelCatalogue catalogue = LLMModelCatalogue::fromModelServer(std::nullopt);
    struct Case {
        QString id;
        bool found;
    };
    // The wrong ids differ from the right one only by case or by a trailing blank, so a lookup
    // that folds case or trims its input would fail here. The empty id must find nothing either.
    const Case cases[] = {
        {u"gemma4-e4b"_s, true}, {u"Gemma4-E4B"_s, false}, {u"GEMMA4-E4B"_s, false},
        {u"gemma4-e4b "_s, false}, {u""_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        const std::optional<LLMModel> found = catalogue.find(c.id);
        ASSERT_EQ(found.has_value(), c.found);
        if (found) {
            EXPECT_EQ(found->id, c.id);
        }
    }
}

TEST(LLMModelCatalogue, holdsTheGemmaEntryWithoutADownloadWhenThereIsNoServer) {
    const LLMModel gemma = gemmaOf(std::nullopt);
    EXPECT_EQ(gemma.id, u"gemma4-e4b"_s);
    EXPECT_EQ(gemma.displayName, u"Gemma 4 E4B"_s);
    // The catalogue's own size for the file. The same number is expected again below wherever the
    // server names no byte count, so it acts as the fallback and has to change in all those places
    // together.
    EXPECT_EQ(gemma.expectedByteCount, 5101718208);
    EXPECT_EQ(gemma.descriptionKey, u"llm.model.gemma4_e4b.description"_s);
    EXPECT_EQ(gemma.memoryHintKey, u"llm.memory.recommended_16gb"_s);
    EXPECT_TRUE(gemma.isRecommended);
    EXPECT_TRUE(gemma.downloadURL.isEmpty());
    EXPECT_TRUE(gemma.expectedSHA256.isEmpty());
}

// The download is the server's origin plus the file's path, pinned by the
// server's "archives"; a file pinned otherwise than by a SHA-256 stays unpinned.
TEST(LLMModelCatalogue, takesTheURLSizeAndDigestFromTheModelServer) {
    const QString upper = kDigest.toUpper();
    struct Case {
        const char* name;
        QByteArray archives;
        qint64 size;
        QString digest;
    };
    // A plain string value is a digest and leaves the catalogue's size in place; an object may
    // replace both, here with 376736 bytes. The SHA-1 row shows that the two are taken separately:
    // its size of 10 is used although its digest is not. A file the server doesn't list keeps the
    // catalogue's size and has no digest.
    const Case cases[] = {
        {"digest alone", "{\"" + kCatalogueGemmaPath.toUtf8() + "\": \"" + upper.toUtf8() + "\"}", 5101718208, kDigest},
        {"entry object",
         "{\"" + kCatalogueGemmaPath.toUtf8() + "\": {\"byteCount\": 376736, \"sha256\": \"" + kDigest.toUtf8() + "\"}}",
         376736, kDigest},
        {"sha-1 only",
         "{\"" + kCatalogueGemmaPath.toUtf8() + "\": {\"byteCount\": 10, \"sha1\": \"" + kDigest.left(40).toUtf8() + "\"}}", 10,
         QString()},
        {"not listed", "{}", 5101718208, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ModelServerCatalogue server = decodedServer(
            "{\"origin\": \"https://models.example.org:8443\", \"redirectOrigins\": [\"https://cdn.example.org\"], "
            "\"archives\": " + c.archives + "}");
        const LLMModelCatalogue catalogue = LLMModelCatalogue::fromModelServer(server);
        ASSERT_EQ(catalogue.models.size(), 1u);
        const LLMModel& gemma = catalogue.models.front();
        // Expected for the unlisted file too: the URL needs only the origin, port included, and
        // never depends on an entry in "archives".
        EXPECT_EQ(gemma.downloadURL, QUrl(u"https://models.example.org:8443/gemma-4-E4B-it-UD-Q4_K_XL.gguf"_s));
        EXPECT_EQ(gemma.expectedByteCount, c.size);
        EXPECT_EQ(gemma.expectedSHA256, c.digest);
        // Redirect origins belong to the catalogue as a whole and not to a single model, so they
        // come through unchanged in every row.
        EXPECT_EQ(catalogue.redirectOrigins, QList<QUrl> {QUrl(u"https://cdn.example.org"_s)});
    }
}

// A hub's file under "files" takes the archive's place; its digest is the
// one the hub publishes unless the entry gives its own.
TEST(LLMModelCatalogue, takesAFileWhoseDigestTheHubPublishes) {
    struct Case {
        const char* name;
        QByteArray entry;
        qint64 size;
        QString digest;
        bool published;
    };
    // Without "byteCount" the catalogue's size stays, otherwise 42 replaces it. The last row sets
    // "publishedDigest" and a digest of its own together: the own digest is kept, in lower case,
    // and the published one is no longer asked for.
    const Case cases[] = {
        {"published, catalogue size", R"({"path": "/u/r/resolve/main/g.gguf", "publishedDigest": true})", 5101718208,
         QString(), true},
        {"published, size given", R"({"path": "/u/r/resolve/main/g.gguf", "byteCount": 42, "publishedDigest": true})",
         42, QString(), true},
        {"own digest wins",
         R"({"path": "/u/r/resolve/main/g.gguf", "byteCount": 42, "publishedDigest": true, "sha256": ")" +
             kDigest.toUpper().toUtf8() + "\"}",
         42, kDigest, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The archive entry for the same file carries a valid digest on purpose. The empty digests
        // expected in the first two rows therefore prove that the archive's pin is not carried
        // over to the file that replaces it.
        const LLMModel gemma = gemmaOf(decodedServer(
            R"({"origin": "https://hub.example", "archives": {"/gemma-4-E4B-it-UD-Q4_K_XL.gguf": ")" +
            kDigest.toUtf8() + R"("}, "files": {"gemma-4-E4B-it-UD-Q4_K_XL.gguf": )" + c.entry + "}}"));
        EXPECT_EQ(gemma.downloadURL, QUrl(u"https://hub.example/u/r/resolve/main/g.gguf"_s));
        EXPECT_EQ(gemma.expectedByteCount, c.size);
        EXPECT_EQ(gemma.expectedSHA256, c.digest);
        EXPECT_EQ(gemma.verifiesPublishedDigest, c.published);
    }
    EXPECT_FALSE(gemmaOf(std::nullopt).verifiesPublishedDigest);
}

// Hash and equality have to agree on the id, or a QSet could hold the same model twice after its
// name or size changed.
TEST(LLMModel, isTheSameModelByIdAlone) {
    LLMModel a;
    a.id = u"gemma4-e4b"_s;
    a.displayName = u"Gemma"_s;
    LLMModel b = a;
    b.displayName = u"Another name"_s;
    b.expectedByteCount = 7;
    LLMModel c = a;
    c.id = u"other"_s;
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_FALSE(a == c);
    // Three models go in and two remain, because a and b share an id although their names and
    // sizes differ.
    EXPECT_EQ((QSet<LLMModel> {a, b, c}).size(), 2);
}

TEST(LLMInstallationState, comparesCaseAndValues) {
    struct Case {
        State left;
        State right;
        bool equal;
    };
    // A download at 0 is already a different state from one not begun, so progress alone can't
    // tell them apart. The last row fixes what a default-constructed state means: not downloaded.
    const Case cases[] = {
        {State::downloading(0.5), State::downloading(0.5), true},
        {State::downloading(0.5), State::downloading(0.25), false},
        {State::failed(u"a"_s), State::failed(u"b"_s), false},
        {State::failed(u"a"_s), State::failed(u"a"_s), true},
        {State::verifying(), State::installed(), false},
        {State::notDownloaded(), State::downloading(0), false},
        {State::notDownloaded(), State(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.left) + " vs " + ::testing::PrintToString(c.right));
        EXPECT_EQ(c.left == c.right, c.equal);
    }
}

TEST(LLMModelError, givesTheEnglishTextsWithoutTheValues) {
    struct Case {
        LLMModelError error;
        QString text;
        QString code;
    };
    // "HTTP 500" and the two disk sizes are passed in but are missing from the expected texts: a
    // user text depends on the kind of error alone. The code is a separate stable name for each
    // kind.
    const Case cases[] = {
        {LLMModelError::downloadFailed(u"HTTP 500"_s), u"Download failed"_s, u"download_failed"_s},
        {LLMModelError::insufficientDiskSpace(3.2, 4.9), u"Insufficient disk space"_s, u"disk_space"_s},
        {LLMModelError::verificationFailed(), u"Model verification failed"_s, u"verification_failed"_s},
        {LLMModelError::modelNotInstalled(), u"Model is not installed"_s, u"not_installed"_s},
        {LLMModelError::anotherDownloadInProgress(), u"Another LLM download is in progress"_s,
         u"another_download"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code.toStdString());
        EXPECT_EQ(c.error.userText(), c.text);
        EXPECT_EQ(c.error.code(), c.code);
    }
    const LLMModelError space = LLMModelError::insufficientDiskSpace(3.2, 4.9);
    EXPECT_EQ(space.kind(), LLMModelError::Kind::insufficientDiskSpace);
    // The sizes left out of the text are still held by the error, unrounded, so exact comparison
    // of the doubles is right here.
    EXPECT_EQ(space.availableGB(), 3.2);
    EXPECT_EQ(space.requiredGB(), 4.9);
}
