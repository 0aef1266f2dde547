#include "models/ModelServerCatalogue.h"

#include "fakes/core/FaultInjectingFileOps.h"
#include "platform/resources/ResourceLocator.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <map>
#include <set>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Distinct digests, so a test sees which entry got which.
QString mscDigest(int n) {
    return QString::number(n, 16).rightJustified(64, u'0');
}

QByteArray mscJson(const QString& body) {
    return body.toUtf8();
}

QByteArray mscOriginOnly(const QString& origin) {
    return mscJson(u"{\"origin\": \"%1\"}"_s.arg(origin));
}

QByteArray mscWithSmallDigest(const QString& digestJson) {
    return mscJson(u"{\"origin\": \"https://models.example.org\", \"archives\": {\"/VirevidSmall-q8_0.zip\": %1}}"_s.arg(
        digestJson));
}

const QString kMscBadDigest = u"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcde"_s; // 63 digits

} // namespace

TEST(ModelServerCatalogue, publishedKeepsTheArchivesAndPinsNothing) {
    const QUrl origin(u"https://models.example.org"_s);
    const ModelServerCatalogue catalogue = ModelServerCatalogue::published(origin);
    EXPECT_EQ(catalogue.origin, origin);
    EXPECT_EQ(catalogue.largeTurbo,
              (ModelServerArchive {.path = u"/VirevidLargeV3Turbo-q8_0.zip"_s, .byteCount = 1983180593}));
    EXPECT_EQ(catalogue.small, (ModelServerArchive {.path = u"/VirevidSmall-q8_0.zip"_s, .byteCount = 410011125}));
    EXPECT_EQ(catalogue.parakeetJointDecisionPatch,
              (ModelServerArchive {.path = u"/ParakeetJointDecisionv3-20260710.zip"_s, .byteCount = 0}));
    EXPECT_EQ(catalogue.small.digest(), std::nullopt);
    EXPECT_EQ(&catalogue.virevidArchive(VirevidModel::small), &catalogue.small);
    EXPECT_EQ(&catalogue.virevidArchive(VirevidModel::largeTurbo), &catalogue.largeTurbo);
    EXPECT_EQ(catalogue.url(catalogue.small), QUrl(u"https://models.example.org/VirevidSmall-q8_0.zip"_s));
}

// Every entry gets its own digest; sizes stay the published ones; unknown
// keys, archive paths and file names are passed over, even with values that
// would be refused under a known key. The MLX archives of SenseVoice and
// Qwen3-ASR and the Qwen3-ASR file digests of older files are such keys: those
// models download as model folders that their sources vouch for.
TEST(ModelServerCatalogue, decodesAFullFile) {
    const QString json = uR"({
        "origin": "https://models.example.org",
        "comment": ["anything"],
        "archives": {
            "/VirevidLargeV3Turbo-q8_0.zip": "%1",
            "/VirevidSmall-q8_0.zip": "%2",
            "/SenseVoiceSmallMLX-fp16.zip": "not a digest",
            "/Qwen3-ASR-1.7B-MLX-8bit-e5450a26.zip": {"byteCount": "large"},
            "/ParakeetJointDecisionv3-20260710.zip": "%3",
            "/Other.zip": "not a digest"
        },
        "qwen3ASR17BFiles": {"config.json": "not a digest", "tokenizer.json": 7},
        "qwen3ASR17BLicense": 5
    })"_s.arg(mscDigest(1), mscDigest(2), mscDigest(6));

    QString problem;
    const std::optional<ModelServerCatalogue> catalogue = ModelServerCatalogue::decoded(json.toUtf8(), &problem);
    ASSERT_TRUE(catalogue) << problem.toStdString();
    EXPECT_EQ(catalogue->origin, QUrl(u"https://models.example.org"_s));
    EXPECT_EQ(catalogue->largeTurbo.sha256, mscDigest(1));
    EXPECT_EQ(catalogue->small.sha256, mscDigest(2));
    EXPECT_EQ(catalogue->parakeetJointDecisionPatch.sha256, mscDigest(6));

    const ModelDownloadConfig small = catalogue->virevidConfig(VirevidModel::small);
    EXPECT_EQ(small.url, QUrl(u"https://models.example.org/VirevidSmall-q8_0.zip"_s));
    EXPECT_EQ(small.expectedDigest, (ModelDigest {DigestAlgorithm::sha256, mscDigest(2)}));
    EXPECT_EQ(small.archiveByteCount, 410011125);
    EXPECT_EQ(small.format, VirevidModelFormat::q8_0);
    EXPECT_FALSE(small.isWeightFile);
}

// An entry object gives the size with the digest; a weight file takes its
// model's place with its own path, format and algorithm.
TEST(ModelServerCatalogue, decodesSizedEntriesAndWeightFiles) {
    const QString sha1 = u"ABCDEF0123456789ABCDEF0123456789ABCDEF01"_s;
    const QString json = uR"({
        "origin": "https://models.example.org",
        "archives": {
            "/VirevidSmall-q8_0.zip": "%1",
            "/ParakeetJointDecisionv3-20260710.zip": {"byteCount": 123456, "sha1": "%2"}
        },
        "files": {
            "ggml-large-v3-turbo.bin": {"path": "/org/repo/resolve/main/ggml-large-v3-turbo.bin",
                                        "byteCount": 1624555275, "sha1": "%2"},
            "ggml-tiny.bin": {"anything": true},
            "ggml-small.bin": null
        }
    })"_s.arg(mscDigest(1), sha1);
    QString problem;
    const std::optional<ModelServerCatalogue> catalogue = ModelServerCatalogue::decoded(json.toUtf8(), &problem);
    ASSERT_TRUE(catalogue) << problem.toStdString();

    EXPECT_EQ(catalogue->small.digest(), (ModelDigest {DigestAlgorithm::sha256, mscDigest(1)}));
    EXPECT_EQ(catalogue->small.byteCount, 410011125);
    EXPECT_EQ(catalogue->parakeetJointDecisionPatch.byteCount, 123456);
    EXPECT_EQ(catalogue->parakeetJointDecisionPatch.sha256, std::nullopt);
    EXPECT_EQ(catalogue->parakeetJointDecisionPatch.digest(), (ModelDigest {DigestAlgorithm::sha1, sha1.toLower()}));

    const ModelDownloadConfig large = catalogue->virevidConfig(VirevidModel::largeTurbo);
    EXPECT_EQ(large.url, QUrl(u"https://models.example.org/org/repo/resolve/main/ggml-large-v3-turbo.bin"_s));
    EXPECT_EQ(large.expectedDigest, (ModelDigest {DigestAlgorithm::sha1, sha1.toLower()}));
    EXPECT_EQ(large.archiveByteCount, 1624555275);
    EXPECT_EQ(large.model, VirevidModel::largeTurbo);
    EXPECT_EQ(large.format, VirevidModelFormat::f16);
    EXPECT_TRUE(large.isWeightFile);

    // A quantised weight file keeps its own format.
    const std::optional<ModelServerCatalogue> quantised = ModelServerCatalogue::decoded(mscJson(uR"({
        "origin": "https://models.example.org",
        "files": {"ggml-small-q8_0.bin": {"path": "/q.bin", "byteCount": 264464607, "sha256": "%1"}}
    })"_s.arg(mscDigest(9))));
    ASSERT_TRUE(quantised);
    const ModelDownloadConfig small = quantised->virevidConfig(VirevidModel::small);
    EXPECT_EQ(small.format, VirevidModelFormat::q8_0);
    EXPECT_TRUE(small.isWeightFile);
    EXPECT_EQ(small.expectedDigest, (ModelDigest {DigestAlgorithm::sha256, mscDigest(9)}));
    EXPECT_EQ(quantised->largeTurbo, ModelServerCatalogue::published(quantised->origin).largeTurbo);
}

TEST(ModelServerCatalogue, offersTheParakeetWeightFilesTheSmallerOneFirst) {
    struct Case {
        const char* name;
        QString files;
        std::vector<VirevidModelFormat> offered;  // empty: refused
    };
    const QString entry = uR"({"path": "/p/m.bin", "byteCount": 654321, "sha256": "%1"})"_s.arg(mscDigest(5));
    const Case cases[] = {
        {"f16", uR"({"ggml-parakeet-tdt-0.6b-v3.bin": %1})"_s.arg(entry), {VirevidModelFormat::f16}},
        {"q8_0", uR"({"ggml-parakeet-tdt-0.6b-v3-q8_0.bin": %1})"_s.arg(entry), {VirevidModelFormat::q8_0}},
        {"both, f16 written first",
         uR"({"ggml-parakeet-tdt-0.6b-v3.bin": %1, "ggml-parakeet-tdt-0.6b-v3-q8_0.bin": %1})"_s.arg(entry),
         {VirevidModelFormat::q8_0, VirevidModelFormat::f16}},
        {"no size", uR"({"ggml-parakeet-tdt-0.6b-v3.bin": {"path": "/p/m.bin", "sha256": "%1"}})"_s.arg(mscDigest(5)),
         {}},
        {"not an entry object", uR"({"ggml-parakeet-tdt-0.6b-v3.bin": "%1"})"_s.arg(mscDigest(5)), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString problem;
        const std::optional<ModelServerCatalogue> catalogue = ModelServerCatalogue::decoded(
            mscJson(uR"({"origin": "https://models.example.org", "files": %1})"_s.arg(c.files)), &problem);
        ASSERT_EQ(catalogue.has_value(), !c.offered.empty()) << problem.toStdString();
        if (!catalogue) {
            EXPECT_TRUE(problem.contains(u"key=files"_s)) << problem.toStdString();
            continue;
        }
        ASSERT_EQ(catalogue->parakeetWeightFiles.size(), c.offered.size());
        for (std::size_t i = 0; i < c.offered.size(); ++i)
            EXPECT_EQ(catalogue->parakeetWeightFiles[i],
                      (ModelServerArchive {u"/p/m.bin"_s, 654321, mscDigest(5), std::nullopt, c.offered[i]}));
        EXPECT_EQ(catalogue->parakeetWeightFile(), &catalogue->parakeetWeightFiles.front());
        for (const VirevidModelFormat format : kAllVirevidModelFormats) {
            const ModelServerArchive* file = catalogue->parakeetWeightFile(format);
            const bool offered = std::find(c.offered.begin(), c.offered.end(), format) != c.offered.end();
            ASSERT_EQ(file != nullptr, offered);
            if (file) {
                EXPECT_EQ(file->weightFile, format);
            }
        }
        // The Virevid models keep their published archives.
        EXPECT_EQ(catalogue->small, ModelServerCatalogue::published(catalogue->origin).small);
    }
    const ModelServerCatalogue published = ModelServerCatalogue::published(QUrl(u"https://h.example"_s));
    EXPECT_TRUE(published.parakeetWeightFiles.empty());
    EXPECT_EQ(published.parakeetWeightFile(), nullptr);
}

// A hub publishes each file's digest and size: an entry of "files" may say
// so instead of giving a digest, and may then leave the size to the hub
// where the program has none of its own to hold the file to.
TEST(ModelServerCatalogue, readsFilesWhoseDigestTheServerPublishes) {
    const auto decoded = [](const QString& files, QString* problem = nullptr) {
        return ModelServerCatalogue::decoded(
            mscJson(uR"({"origin": "https://hub.example", "files": {%1}})"_s.arg(files)), problem);
    };
    QString problem;
    const std::optional<ModelServerCatalogue> catalogue = decoded(uR"(
        "ggml-parakeet-tdt-0.6b-v3-q8_0.bin": {"path": "/o/p/resolve/main/q8.bin", "publishedDigest": true},
        "ggml-parakeet-tdt-0.6b-v3.bin": {"path": "/o/p/resolve/main/f16.bin", "byteCount": 99, "publishedDigest": true},
        "gemma-4-E4B-it-UD-Q4_K_XL.gguf": {"path": "/u/g/resolve/main/g.gguf", "publishedDigest": true},
        "ggml-small.bin": {"path": "/w/small.bin", "byteCount": 487601967, "sha1": "%1", "publishedDigest": true}
    )"_s.arg(mscDigest(3).left(40)), &problem);
    ASSERT_TRUE(catalogue) << problem.toStdString();

    ASSERT_EQ(catalogue->parakeetWeightFiles.size(), 2u);
    const ModelServerArchive& q8 = catalogue->parakeetWeightFiles[0];
    EXPECT_EQ(q8, (ModelServerArchive {.path = u"/o/p/resolve/main/q8.bin"_s,
                                       .weightFile = VirevidModelFormat::q8_0,
                                       .digestPublishedByServer = true}));
    EXPECT_FALSE(q8.digest());
    EXPECT_TRUE(q8.verifiesPublishedDigest());
    EXPECT_EQ(catalogue->parakeetWeightFiles[1].byteCount, 99);
    EXPECT_TRUE(catalogue->parakeetWeightFiles[1].verifiesPublishedDigest());

    // The language model's file takes its archive's place at its catalogue size.
    EXPECT_EQ(catalogue->gemma4E4B, (ModelServerArchive {.path = u"/u/g/resolve/main/g.gguf"_s,
                                                         .byteCount = 5101718208,
                                                         .digestPublishedByServer = true}));
    EXPECT_EQ(catalogue->url(catalogue->gemma4E4B), QUrl(u"https://hub.example/u/g/resolve/main/g.gguf"_s));

    // A digest of its own wins: nothing is asked of the server.
    EXPECT_TRUE(catalogue->small.digestPublishedByServer);
    EXPECT_FALSE(catalogue->small.verifiesPublishedDigest());
    EXPECT_FALSE(catalogue->virevidConfig(VirevidModel::small).verifiesPublishedDigest);
    EXPECT_TRUE(catalogue->virevidConfig(VirevidModel::small).expectedDigest);

    // A size and a digest of the entry's own are read as ever.
    const std::optional<ModelServerCatalogue> pinned = decoded(
        uR"("gemma-4-E4B-it-UD-Q4_K_XL.gguf": {"path": "/g.gguf", "byteCount": 1234, "sha256": "%1"})"_s.arg(
            mscDigest(8)));
    ASSERT_TRUE(pinned);
    EXPECT_EQ(pinned->gemma4E4B, (ModelServerArchive {.path = u"/g.gguf"_s, .byteCount = 1234, .sha256 = mscDigest(8)}));

    struct Refused {
        const char* label;
        QString files;
        QString reasonPart;
    };
    const Refused refused[] = {
        {"published false and no digest",
         uR"("ggml-parakeet-tdt-0.6b-v3.bin": {"path": "/p.bin", "byteCount": 5, "publishedDigest": false})"_s,
         u"key=files.ggml-parakeet-tdt-0.6b-v3.bin"_s},
        {"published as text", uR"("ggml-parakeet-tdt-0.6b-v3.bin": {"path": "/p.bin", "publishedDigest": "yes"})"_s,
         u"key=files.ggml-parakeet-tdt-0.6b-v3.bin.publishedDigest"_s},
        {"a Virevid file without its size",
         uR"("ggml-small.bin": {"path": "/s.bin", "publishedDigest": true})"_s, u"key=files.ggml-small.bin.byteCount"_s},
        {"a Virevid file of another size",
         uR"("ggml-small.bin": {"path": "/s.bin", "byteCount": 5, "publishedDigest": true})"_s,
         u"key=files.ggml-small.bin.byteCount"_s},
        {"a published size of zero",
         uR"("ggml-parakeet-tdt-0.6b-v3.bin": {"path": "/p.bin", "byteCount": 0, "publishedDigest": true})"_s,
         u"key=files.ggml-parakeet-tdt-0.6b-v3.bin.byteCount"_s},
        {"no path", uR"("gemma-4-E4B-it-UD-Q4_K_XL.gguf": {"publishedDigest": true})"_s,
         u"key=files.gemma-4-E4B-it-UD-Q4_K_XL.gguf.path"_s},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.label);
        QString reason;
        EXPECT_FALSE(decoded(c.files, &reason));
        EXPECT_TRUE(reason.contains(c.reasonPart)) << reason.toStdString();
    }
    // Only "files" entries are fetched from a hub; an archive entry keeps its keys.
    QString reason;
    EXPECT_FALSE(ModelServerCatalogue::decoded(
        mscJson(uR"({"origin": "https://hub.example", "archives": {"/VirevidSmall-q8_0.zip": {"byteCount": 5, "publishedDigest": true}}})"_s),
        &reason));
    EXPECT_TRUE(reason.contains(u"key=/VirevidSmall-q8_0.zip"_s)) << reason.toStdString();
}

// The speaker diarization's two files are offered by role, each as a hub
// publishes it or pinned by the entry; a file that names neither is none.
TEST(ModelServerCatalogue, readsTheSpeakerModelFilesByTheirRoles) {
    const auto decoded = [](const QString& files, QString* problem = nullptr) {
        return ModelServerCatalogue::decoded(
            mscJson(uR"({"origin": "https://hub.example", "files": {%1}})"_s.arg(files)), problem);
    };
    QString problem;
    const std::optional<ModelServerCatalogue> catalogue = decoded(uR"(
        "speaker-segmentation": {"path": "/c/seg/resolve/main/model.onnx", "publishedDigest": true},
        "speaker-embedding": {"path": "/c/emb/resolve/main/e.onnx", "byteCount": 41, "sha256": "%1"}
    )"_s.arg(mscDigest(5)), &problem);
    ASSERT_TRUE(catalogue) << problem.toStdString();
    EXPECT_EQ(catalogue->speakerSegmentation,
              (ModelServerArchive {.path = u"/c/seg/resolve/main/model.onnx"_s, .digestPublishedByServer = true}));
    ASSERT_TRUE(catalogue->speakerSegmentation);
    EXPECT_TRUE(catalogue->speakerSegmentation->verifiesPublishedDigest());
    EXPECT_EQ(catalogue->url(*catalogue->speakerSegmentation),
              QUrl(u"https://hub.example/c/seg/resolve/main/model.onnx"_s));
    EXPECT_EQ(catalogue->speakerEmbedding,
              (ModelServerArchive {.path = u"/c/emb/resolve/main/e.onnx"_s, .byteCount = 41, .sha256 = mscDigest(5)}));

    for (const QByteArray& json : {mscOriginOnly(u"https://hub.example"_s),
                                   mscJson(uR"({"origin": "https://hub.example", "files": {"speaker-embedding": null}})"_s)}) {
        const std::optional<ModelServerCatalogue> none = ModelServerCatalogue::decoded(json);
        ASSERT_TRUE(none);
        EXPECT_FALSE(none->speakerSegmentation);
        EXPECT_FALSE(none->speakerEmbedding);
    }

    struct Refused {
        const char* label;
        QString files;
        QString reasonPart;
    };
    const Refused refused[] = {
        {"no digest and none published",
         uR"("speaker-segmentation": {"path": "/s.onnx", "byteCount": 5, "publishedDigest": false})"_s,
         u"key=files.speaker-segmentation"_s},
        {"no path", uR"("speaker-embedding": {"publishedDigest": true})"_s, u"key=files.speaker-embedding.path"_s},
        {"a path with a dot segment", uR"("speaker-embedding": {"path": "/a/../e.onnx", "publishedDigest": true})"_s,
         u"key=files.speaker-embedding.path"_s},
        {"not an entry object", uR"("speaker-segmentation": "/s.onnx")"_s, u"key=files.speaker-segmentation"_s},
    };
    for (const Refused& c : refused) {
        SCOPED_TRACE(c.label);
        QString reason;
        EXPECT_FALSE(decoded(c.files, &reason));
        EXPECT_TRUE(reason.contains(c.reasonPart)) << reason.toStdString();
    }
}

TEST(ModelServerCatalogue, originAloneLeavesEverythingUnpinned) {
    const std::optional<ModelServerCatalogue> catalogue =
        ModelServerCatalogue::decoded(mscOriginOnly(u"https://models.example.org"_s));
    ASSERT_TRUE(catalogue);
    const ModelServerCatalogue published = ModelServerCatalogue::published(QUrl(u"https://models.example.org"_s));
    EXPECT_EQ(catalogue->largeTurbo, published.largeTurbo);
    EXPECT_EQ(catalogue->small, published.small);
    EXPECT_EQ(catalogue->parakeetJointDecisionPatch, published.parakeetJointDecisionPatch);

    // Null reads as missing.
    const std::optional<ModelServerCatalogue> nulls = ModelServerCatalogue::decoded(
        mscJson(uR"({"origin": "https://models.example.org", "archives": null, "files": null})"_s));
    ASSERT_TRUE(nulls);
    EXPECT_EQ(nulls->small.sha256, std::nullopt);
}

// The hosts a server hands its downloads on to, kept as origins alone.
TEST(ModelServerCatalogue, readsTheOriginsADownloadMayBeRedirectedTo) {
    const std::optional<ModelServerCatalogue> catalogue = ModelServerCatalogue::decoded(mscJson(
        uR"({"origin": "https://h.example", "redirectOrigins": ["HTTPS://CDN.example/", "https://m.example:8443"]})"_s));
    ASSERT_TRUE(catalogue);
    EXPECT_EQ(catalogue->redirectOrigins,
              (QList<QUrl>{QUrl(u"https://cdn.example"_s), QUrl(u"https://m.example:8443"_s)}));
    const std::optional<ModelServerCatalogue> none =
        ModelServerCatalogue::decoded(mscOriginOnly(u"https://h.example"_s));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->redirectOrigins.isEmpty());
}

// ModelScope's file list vouches for the Qwen3-ASR files, so its server is
// held to the rules of the origin; the shipped file names the real one.
TEST(ModelServerCatalogue, readsTheModelScopeOriginAsAnOrigin) {
    const std::optional<ModelServerCatalogue> catalogue = ModelServerCatalogue::decoded(
        mscJson(uR"({"origin": "https://h.example", "modelScopeOrigin": "HTTPS://ms.example:8443/"})"_s));
    ASSERT_TRUE(catalogue);
    EXPECT_EQ(catalogue->modelScopeOrigin, QUrl(u"https://ms.example:8443"_s));
    EXPECT_TRUE(ModelServerCatalogue::decoded(mscOriginOnly(u"https://h.example"_s))->modelScopeOrigin.isEmpty());
    for (const QString& bad : {u"\"http://ms.example\""_s, u"\"https://ms.example/api\""_s, u"443"_s}) {
        SCOPED_TRACE(bad.toStdString());
        QString problem;
        EXPECT_FALSE(ModelServerCatalogue::decoded(
            mscJson(uR"({"origin": "https://h.example", "modelScopeOrigin": %1})"_s.arg(bad)), &problem));
        EXPECT_TRUE(problem.contains(u"key=modelScopeOrigin"_s)) << problem.toStdString();
    }
    const std::optional<ModelServerCatalogue> shipped =
        ModelServerCatalogue::decoded(readFileBytes(QStringLiteral(MURMUR_DEFAULT_MODEL_SERVER_CATALOGUE)));
    ASSERT_TRUE(shipped);
    EXPECT_EQ(shipped->modelScopeOrigin, QUrl(u"https://www.modelscope.cn"_s));
}

TEST(ModelServerCatalogue, storesUpperCaseDigestsLowerCased) {
    const QString upper = u"ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF0123456789"_s;
    const std::optional<ModelServerCatalogue> catalogue =
        ModelServerCatalogue::decoded(mscWithSmallDigest(u"\"%1\""_s.arg(upper)));
    ASSERT_TRUE(catalogue);
    EXPECT_EQ(catalogue->small.sha256, upper.toLower());
}

// Only scheme, host and port survive, whatever case the scheme was written in.
TEST(ModelServerCatalogue, keepsOnlySchemeHostAndPortOfTheOrigin) {
    struct Case {
        QString written;
        QUrl expected;
    };
    const Case cases[] = {
        {u"HTTPS://models.example.org"_s, QUrl(u"https://models.example.org"_s)},
        {u"https://Models.Example.org/"_s, QUrl(u"https://models.example.org"_s)},
        {u"https://models.example.org:8443"_s, QUrl(u"https://models.example.org:8443"_s)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written.toStdString());
        const std::optional<ModelServerCatalogue> catalogue = ModelServerCatalogue::decoded(mscOriginOnly(c.written));
        ASSERT_TRUE(catalogue);
        EXPECT_EQ(catalogue->origin, c.expected);
        EXPECT_EQ(catalogue->url(catalogue->small).toString(), c.expected.toString() + u"/VirevidSmall-q8_0.zip"_s);
    }
}

// The reason names the key at fault and never repeats the value.
TEST(ModelServerCatalogue, refusesMalformedFilesNamingTheKey) {
    struct Case {
        const char* label;
        QByteArray json;
        QString reasonPart;
    };
    const QString pad(70000, u'x');
    const Case cases[] = {
        {"63 digits", mscWithSmallDigest(u"\"%1\""_s.arg(kMscBadDigest)), u"key=/VirevidSmall-q8_0.zip"_s},
        {"65 digits", mscWithSmallDigest(u"\"%1f0\""_s.arg(kMscBadDigest)), u"key=/VirevidSmall-q8_0.zip"_s},
        {"not hex", mscWithSmallDigest(u"\"%1g\""_s.arg(kMscBadDigest)), u"key=/VirevidSmall-q8_0.zip"_s},
        {"empty digest", mscWithSmallDigest(u"\"\""_s), u"key=/VirevidSmall-q8_0.zip"_s},
        {"number digest", mscWithSmallDigest(u"12"_s), u"key=/VirevidSmall-q8_0.zip"_s},
        {"archives an array", mscJson(uR"({"origin": "https://h.example", "archives": []})"_s), u"key=archives"_s},
        {"http origin", mscOriginOnly(u"http://models.example.org"_s), u"key=origin"_s},
        {"origin with a path", mscOriginOnly(u"https://models.example.org/models"_s), u"key=origin"_s},
        {"origin with user info", mscOriginOnly(u"https://user:secret@models.example.org"_s), u"key=origin"_s},
        {"origin with a query", mscOriginOnly(u"https://models.example.org/?a=1"_s), u"key=origin"_s},
        {"origin with a fragment", mscOriginOnly(u"https://models.example.org#top"_s), u"key=origin"_s},
        {"origin without a host", mscOriginOnly(u"https:///x"_s), u"key=origin"_s},
        {"origin not a URL", mscOriginOnly(u"https://models example.org"_s), u"key=origin"_s},
        {"origin a number", mscJson(uR"({"origin": 443})"_s), u"key=origin"_s},
        {"origin missing", mscJson(uR"({"archives": {}})"_s), u"key=origin"_s},
        {"redirect origins not an array",
         mscJson(uR"({"origin": "https://h.example", "redirectOrigins": "https://cdn.example"})"_s),
         u"key=redirectOrigins"_s},
        {"http redirect origin",
         mscJson(uR"({"origin": "https://h.example", "redirectOrigins": ["https://a.example", "http://cdn.example"]})"_s),
         u"key=redirectOrigins[1]"_s},
        {"redirect origin with a path",
         mscJson(uR"({"origin": "https://h.example", "redirectOrigins": ["https://cdn.example/files"]})"_s),
         u"key=redirectOrigins[0]"_s},
        {"redirect origin a number", mscJson(uR"({"origin": "https://h.example", "redirectOrigins": [443]})"_s),
         u"key=redirectOrigins[0]"_s},
        {"not JSON", QByteArray("{\"origin\": "), u"not JSON"_s},
        {"a JSON array", QByteArray("[{\"origin\": \"https://h.example\"}]"), u"not a JSON object"_s},
        {"over 64 KiB", mscJson(uR"({"origin": "https://h.example", "pad": "%1"})"_s.arg(pad)), u"larger than"_s},
        {"entry without a digest", mscWithSmallDigest(u"{\"byteCount\": 5}"_s), u"key=/VirevidSmall-q8_0.zip"_s},
        {"entry with two digests",
         mscWithSmallDigest(u"{\"byteCount\": 5, \"sha256\": \"%1f\", \"sha1\": \"%2\"}"_s.arg(kMscBadDigest,
                                                                                                  kMscBadDigest.left(40))),
         u"key=/VirevidSmall-q8_0.zip"_s},
        {"sha1 of 39 digits",
         mscWithSmallDigest(u"{\"byteCount\": 5, \"sha1\": \"%1\"}"_s.arg(kMscBadDigest.left(39))),
         u"key=/VirevidSmall-q8_0.zip.sha1"_s},
        {"sha256 of 40 digits",
         mscWithSmallDigest(u"{\"byteCount\": 5, \"sha256\": \"%1\"}"_s.arg(kMscBadDigest.left(40))),
         u"key=/VirevidSmall-q8_0.zip.sha256"_s},
        {"digest a number", mscWithSmallDigest(u"{\"byteCount\": 5, \"sha1\": 7}"_s),
         u"key=/VirevidSmall-q8_0.zip.sha1"_s},
        {"entry without a size", mscWithSmallDigest(u"{\"sha1\": \"%1\"}"_s.arg(kMscBadDigest.left(40))),
         u"key=/VirevidSmall-q8_0.zip.byteCount"_s},
        {"entry with a key of its own",
         mscWithSmallDigest(u"{\"byteCount\": 5, \"sha1\": \"%1\", \"size\": 5}"_s.arg(kMscBadDigest.left(40))),
         u"key=/VirevidSmall-q8_0.zip problem=unknown key"_s},
        {"weight file not an object", mscJson(uR"({"origin": "https://h.example", "files": {"ggml-small.bin": "x"}})"_s),
         u"key=files.ggml-small.bin"_s},
        {"files an array", mscJson(uR"({"origin": "https://h.example", "files": []})"_s), u"key=files"_s},
        {"two weight files for one model",
         mscJson(uR"({"origin": "https://h.example", "files": {
             "ggml-small.bin": {"path": "/a", "byteCount": 487601967, "sha1": "%1"},
             "ggml-small-q8_0.bin": {"path": "/b", "byteCount": 264464607, "sha1": "%1"}}})"_s.arg(kMscBadDigest.left(40))),
         u"key=files problem=two weight files"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QString problem;
        EXPECT_FALSE(ModelServerCatalogue::decoded(c.json, &problem));
        EXPECT_TRUE(problem.contains(c.reasonPart)) << problem.toStdString();
        EXPECT_FALSE(problem.contains(u"0123456789abcdef"_s)) << problem.toStdString();
        EXPECT_FALSE(problem.contains(u"secret"_s)) << problem.toStdString();
    }
}

// The size and path of a weight file are checked before anything is fetched.
TEST(ModelServerCatalogue, refusesWeightFilesThatCouldNotBeFetchedOrInstalled) {
    const QString sha1 = kMscBadDigest.left(40);
    const auto withEntry = [&](const QString& path, const QString& byteCount) {
        return mscJson(uR"({"origin": "https://h.example", "files": {"ggml-small.bin": {%1"byteCount": %2, "sha1": "%3"}}})"_s
                           .arg(path.isNull() ? QString() : u"\"path\": %1, "_s.arg(path), byteCount, sha1));
    };
    struct Case {
        const char* label;
        QByteArray json;
        QString reasonPart;
    };
    const Case cases[] = {
        {"size of another file", withEntry(u"\"/m.bin\""_s, u"264464607"_s), u"key=files.ggml-small.bin.byteCount"_s},
        {"zero bytes", withEntry(u"\"/m.bin\""_s, u"0"_s), u"key=files.ggml-small.bin.byteCount"_s},
        {"negative size", withEntry(u"\"/m.bin\""_s, u"-487601967"_s), u"key=files.ggml-small.bin.byteCount"_s},
        {"fractional size", withEntry(u"\"/m.bin\""_s, u"487601967.5"_s), u"key=files.ggml-small.bin.byteCount"_s},
        {"size as text", withEntry(u"\"/m.bin\""_s, u"\"487601967\""_s), u"key=files.ggml-small.bin.byteCount"_s},
        {"no path", withEntry(QString(), u"487601967"_s), u"key=files.ggml-small.bin.path"_s},
        {"path a number", withEntry(u"7"_s, u"487601967"_s), u"key=files.ggml-small.bin.path"_s},
        {"relative path", withEntry(u"\"m.bin\""_s, u"487601967"_s), u"key=files.ggml-small.bin.path"_s},
        {"another host", withEntry(u"\"//other.example/m.bin\""_s, u"487601967"_s), u"key=files.ggml-small.bin.path"_s},
        {"a query", withEntry(u"\"/m.bin?download=1\""_s, u"487601967"_s), u"key=files.ggml-small.bin.path"_s},
        {"a fragment", withEntry(u"\"/m.bin#x\""_s, u"487601967"_s), u"key=files.ggml-small.bin.path"_s},
        {"percent-encoded", withEntry(u"\"/%2e%2e/m.bin\""_s, u"487601967"_s), u"key=files.ggml-small.bin.path"_s},
        {"dot segment", withEntry(u"\"/a/../m.bin\""_s, u"487601967"_s), u"key=files.ggml-small.bin.path"_s},
        {"a space", withEntry(u"\"/my models/m.bin\""_s, u"487601967"_s), u"key=files.ggml-small.bin.path"_s},
        {"a backslash", withEntry(u"\"/a\\\\m.bin\""_s, u"487601967"_s), u"key=files.ggml-small.bin.path"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QString problem;
        EXPECT_FALSE(ModelServerCatalogue::decoded(c.json, &problem)) << c.json.toStdString();
        EXPECT_TRUE(problem.contains(c.reasonPart)) << problem.toStdString();
        EXPECT_FALSE(problem.contains(sha1)) << problem.toStdString();
    }
    EXPECT_TRUE(ModelServerCatalogue::decoded(withEntry(u"\"/a/b-c_d.e~f/m.bin\""_s, u"487601967"_s)));
}

TEST(ModelServerCatalogue, acceptsAFileOfExactly64KiB) {
    const QString head = u"{\"origin\": \"https://h.example\", \"pad\": \""_s;
    const QString tail = u"\"}"_s;
    const QString fill(64 * 1024 - head.size() - tail.size(), u'x');
    const QByteArray json = mscJson(head + fill + tail);
    ASSERT_EQ(json.size(), 64 * 1024);
    EXPECT_TRUE(ModelServerCatalogue::decoded(json));
    EXPECT_FALSE(ModelServerCatalogue::decoded(json + ' '));
}

namespace {

class ModelServerCatalogueLoad : public ::testing::Test {
protected:
    QString userFile() const { return config.file(u"model-server.json"_s); }
    QString bundledFile() const { return executable.path() + u"/data/models/model-server.json"_s; }

    static void write(const QString& path, const QByteArray& bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    std::optional<ModelServerCatalogue> load() { return loadModelServerCatalogue(files, config.path(), resources); }

    QStringList catalogueLines() const {
        QStringList found;
        for (const QString& line : log.lines()) {
            if (line.startsWith(u"[ModelServerCatalogue]"_s))
                found.append(line);
        }
        return found;
    }

    FaultInjectingFileOps files;
    TempDir config;
    TempDir executable;
    ResourceLocator resources {executable.path()};
    LogCapture log;
};

} // namespace

TEST_F(ModelServerCatalogueLoad, userFileWinsOverTheBundledOne) {
    write(userFile(), mscOriginOnly(u"https://user.example.org"_s));
    write(bundledFile(), mscOriginOnly(u"https://bundled.example.org"_s));
    const std::optional<ModelServerCatalogue> catalogue = load();
    ASSERT_TRUE(catalogue);
    EXPECT_EQ(catalogue->origin, QUrl(u"https://user.example.org"_s));
    const QStringList lines = catalogueLines();
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].contains(u"user"_s));
}

TEST_F(ModelServerCatalogueLoad, malformedUserFileIsReportedOnceAndTheBundledOneUsed) {
    write(userFile(), mscWithSmallDigest(u"\"%1\""_s.arg(kMscBadDigest)));
    write(bundledFile(), mscOriginOnly(u"https://bundled.example.org"_s));
    const std::optional<ModelServerCatalogue> catalogue = load();
    ASSERT_TRUE(catalogue);
    EXPECT_EQ(catalogue->origin, QUrl(u"https://bundled.example.org"_s));

    const QStringList lines = catalogueLines();
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    const QString& line = lines[0];
    EXPECT_TRUE(line.contains(u"user"_s)) << line.toStdString();
    EXPECT_TRUE(line.contains(u"bundled"_s)) << line.toStdString();
    EXPECT_TRUE(line.contains(u"key=/VirevidSmall-q8_0.zip"_s)) << line.toStdString();
    EXPECT_FALSE(line.contains(config.path())) << line.toStdString();
    EXPECT_FALSE(line.contains(executable.path())) << line.toStdString();
    EXPECT_FALSE(line.contains(u"model-server.json"_s)) << line.toStdString();
    EXPECT_FALSE(line.contains(kMscBadDigest.left(16))) << line.toStdString();
}

TEST_F(ModelServerCatalogueLoad, neitherFileGivesNoneWithoutALogLine) {
    EXPECT_FALSE(load());
    EXPECT_FALSE(loadModelServerCatalogue(files, QString(), resources));
    EXPECT_TRUE(catalogueLines().isEmpty()) << catalogueLines().join(u'\n').toStdString();
}

TEST_F(ModelServerCatalogueLoad, twoUnusableFilesGiveNoneInOneLine) {
    write(userFile(), mscOriginOnly(u"http://user.example.org"_s));
    write(bundledFile(), QByteArray("[]"));
    EXPECT_FALSE(load());
    const QStringList lines = catalogueLines();
    ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines[0].contains(u"key=origin"_s)) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(u"not a JSON object"_s)) << lines[0].toStdString();
}

// Something at the user's path that cannot be read as a file is passed over
// like a malformed one; a FIFO must not block the start-up.
TEST_F(ModelServerCatalogueLoad, unreadableUserEntriesFallBackToTheBundledFile) {
    write(bundledFile(), mscOriginOnly(u"https://bundled.example.org"_s));
    struct Case {
        const char* label;
        std::function<void()> arrange;
        QString reasonPart;
    };
    const Case cases[] = {
        {"folder", [&] { QDir().mkpath(userFile()); }, u"not a regular file"_s},
        {"fifo", [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(userFile()).constData(), 0600), 0); },
         u"not a regular file"_s},
        {"denied",
         [&] {
             write(userFile(), mscOriginOnly(u"https://user.example.org"_s));
             files.failPath(FileOps::Op::open, userFile(), EACCES);
         },
         u"errno=EACCES"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(userFile());
        QDir(userFile()).removeRecursively();
        log.clear();
        c.arrange();
        const std::optional<ModelServerCatalogue> catalogue = load();
        ASSERT_TRUE(catalogue);
        EXPECT_EQ(catalogue->origin, QUrl(u"https://bundled.example.org"_s));
        const QStringList lines = catalogueLines();
        ASSERT_EQ(lines.size(), 1) << lines.join(u'\n').toStdString();
        EXPECT_TRUE(lines[0].contains(c.reasonPart)) << lines[0].toStdString();
    }
}

namespace {

// The README's table of weight file sizes: "| `ggml-small.bin` | 487,601,967 |".
std::map<QString, qint64> readmeWeightFileSizes() {
    static const QRegularExpression row(u"^\\| `(ggml-[^`]+\\.bin)` \\| ([0-9,]+) \\|$"_s);
    std::map<QString, qint64> sizes;
    for (const QString& line : QString::fromUtf8(readFileBytes(QStringLiteral(MURMUR_README))).split(u'\n')) {
        const QRegularExpressionMatch match = row.match(line);
        if (match.hasMatch())
            sizes[match.captured(1)] = match.captured(2).remove(u',').toLongLong();
    }
    return sizes;
}

bool isLowerOrUpperHex(const QString& text, qsizetype length) {
    static const QRegularExpression hex(u"^[0-9a-fA-F]+$"_s);
    return text.size() == length && hex.match(text).hasMatch();
}

} // namespace

// What a fresh profile is offered. Only read here: nothing is fetched.
TEST(ModelServerCatalogue, theShippedCatalogueOffersAModelOfEveryEngineThatRunsHere) {
    const QByteArray bytes = readFileBytes(QStringLiteral(MURMUR_DEFAULT_MODEL_SERVER_CATALOGUE));
    ASSERT_FALSE(bytes.isEmpty());
    const std::map<QString, qint64> readme = readmeWeightFileSizes();
    ASSERT_EQ(readme.size(), 4u) << "the README's table of weight file sizes was not found";

    const QJsonObject root = QJsonDocument::fromJson(bytes).object();
    const QJsonObject entries = root.value(u"files"_s).toObject();
    ASSERT_FALSE(entries.isEmpty());
    std::set<QString> virevid;
    for (const VirevidModel model : kAllVirevidModels) {
        for (const VirevidModelFormat format : kAllVirevidModelFormats)
            virevid.insert(virevidModelFileName(model, format));
    }
    // The speaker files are named by their role, each served under its own name.
    const std::map<QString, QString> speakerFiles {
        {ModelServerCatalogue::kSpeakerSegmentationName.toString(), u"model.onnx"_s},
        {ModelServerCatalogue::kSpeakerEmbeddingName.toString(),
         u"3dspeaker_speech_eres2net_base_sv_zh-cn_3dspeaker_16k.onnx"_s}};
    const std::set<QString> published {u"ggml-parakeet-tdt-0.6b-v3-q8_0.bin"_s, u"ggml-parakeet-tdt-0.6b-v3.bin"_s,
                                       ModelServerCatalogue::kGemma4E4BFileName.toString(),
                                       ModelServerCatalogue::kSpeakerSegmentationName.toString(),
                                       ModelServerCatalogue::kSpeakerEmbeddingName.toString()};
    for (auto it = entries.constBegin(); it != entries.constEnd(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_TRUE(virevid.count(it.key()) || published.count(it.key())) << "not a file this build knows";
        const QJsonObject entry = it.value().toObject();
        const QUrl url(root.value(u"origin"_s).toString() + entry.value(u"path"_s).toString(), QUrl::StrictMode);
        EXPECT_TRUE(url.isValid());
        EXPECT_EQ(url.scheme(), u"https"_s);
        EXPECT_FALSE(url.host().isEmpty());
        const auto speaker = speakerFiles.find(it.key());
        const QString servedName = speaker == speakerFiles.end() ? it.key() : speaker->second;
        EXPECT_TRUE(url.path().endsWith(u'/' + servedName)) << url.toString().toStdString();
        const bool hasSha1 = entry.contains(u"sha1"_s);
        const bool hasSha256 = entry.contains(u"sha256"_s);
        if (published.count(it.key())) {
            // No digest of these files is written anywhere but on the hub.
            EXPECT_EQ(entry.value(u"publishedDigest"_s), QJsonValue(true));
            EXPECT_FALSE(hasSha1 || hasSha256);
            continue;
        }
        const qint64 byteCount = entry.value(u"byteCount"_s).toInteger(-1);
        EXPECT_GT(byteCount, 0);
        ASSERT_TRUE(readme.count(it.key()));
        EXPECT_EQ(byteCount, readme.at(it.key()));
        EXPECT_NE(hasSha1, hasSha256) << "one published digest";
        if (hasSha1) {
            EXPECT_TRUE(isLowerOrUpperHex(entry.value(u"sha1"_s).toString(), 40));
        }
        if (hasSha256) {
            EXPECT_TRUE(isLowerOrUpperHex(entry.value(u"sha256"_s).toString(), 64));
        }
    }

    QString problem;
    const std::optional<ModelServerCatalogue> catalogue = ModelServerCatalogue::decoded(bytes, &problem);
    ASSERT_TRUE(catalogue) << problem.toStdString();
    for (const VirevidModel model : kAllVirevidModels) {
        SCOPED_TRACE(virevidModelFileStem(model).toStdString());
        const ModelDownloadConfig config = catalogue->virevidConfig(model);
        EXPECT_TRUE(config.expectedDigest);
        EXPECT_FALSE(config.verifiesPublishedDigest);
        EXPECT_TRUE(config.isWeightFile);
        EXPECT_EQ(config.format, VirevidModelFormat::f16);
        EXPECT_EQ(config.archiveByteCount, readme.at(virevidModelFileName(model, VirevidModelFormat::f16)));
    }
    // Parakeet: the q8_0 file first, f16 too, each checked against what the
    // hub publishes, at the size it publishes.
    ASSERT_EQ(catalogue->parakeetWeightFiles.size(), 2u);
    EXPECT_EQ(catalogue->parakeetWeightFiles[0].weightFile, VirevidModelFormat::q8_0);
    EXPECT_EQ(catalogue->parakeetWeightFiles[1].weightFile, VirevidModelFormat::f16);
    for (const ModelServerArchive& file : catalogue->parakeetWeightFiles) {
        EXPECT_TRUE(file.verifiesPublishedDigest()) << file.path.toStdString();
        EXPECT_EQ(file.byteCount, 0) << file.path.toStdString();
        EXPECT_TRUE(file.path.startsWith(u"/ggml-org/parakeet-GGUF/resolve/main/"_s)) << file.path.toStdString();
    }
    // The language model: the catalogue entry's file at its exact size.
    EXPECT_TRUE(catalogue->gemma4E4B.verifiesPublishedDigest());
    EXPECT_EQ(catalogue->gemma4E4B.byteCount, 5101718208);
    EXPECT_EQ(catalogue->gemma4E4B.path, u"/unsloth/gemma-4-E4B-it-GGUF/resolve/main/gemma-4-E4B-it-UD-Q4_K_XL.gguf"_s);
    // Nothing is offered that neither the file nor the hub vouches for.
    EXPECT_FALSE(catalogue->parakeetJointDecisionPatch.digest());
    EXPECT_FALSE(catalogue->parakeetJointDecisionPatch.verifiesPublishedDigest());
    // The speaker diarization's two files, each checked against what the hub
    // publishes, at the size it publishes.
    for (const std::optional<ModelServerArchive>* speaker :
         {&catalogue->speakerSegmentation, &catalogue->speakerEmbedding}) {
        ASSERT_TRUE(*speaker);
        EXPECT_TRUE((*speaker)->verifiesPublishedDigest()) << (*speaker)->path.toStdString();
        EXPECT_EQ((*speaker)->byteCount, 0) << (*speaker)->path.toStdString();
    }
    EXPECT_EQ(catalogue->speakerSegmentation->path,
              u"/csukuangfj/sherpa-onnx-pyannote-segmentation-3-0/resolve/main/model.onnx"_s);
    EXPECT_EQ(catalogue->speakerEmbedding->path,
              u"/csukuangfj/speaker-embedding-models/resolve/main/3dspeaker_speech_eres2net_base_sv_zh-cn_3dspeaker_16k.onnx"_s);
    // The repository hands its files to a content network: without those
    // origins every download would stop at its first redirect.
    EXPECT_FALSE(catalogue->redirectOrigins.isEmpty());
    for (const QUrl& origin : catalogue->redirectOrigins)
        EXPECT_EQ(origin.scheme(), u"https"_s) << origin.toString().toStdString();
}

// A fresh profile has no file of its own: the program's bundled one is in force.
TEST_F(ModelServerCatalogueLoad, theProgramBundlesAUsableCatalogue) {
    const std::optional<ModelServerCatalogue> catalogue =
        loadModelServerCatalogue(files, config.path(), ResourceLocator(QStringLiteral(MURMUR_PROGRAM_FOLDER)));
    ASSERT_TRUE(catalogue) << catalogueLines().join(u'\n').toStdString();
    EXPECT_EQ(catalogueLines(), QStringList {u"[ModelServerCatalogue] using the bundled model server catalogue"_s});
}
