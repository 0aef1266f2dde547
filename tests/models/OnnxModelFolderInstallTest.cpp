/*
 * Runs a folder install against loopback servers and checks what it leaves on disk. The fixture
 * publishes two small files on a hub and builds a plan; the install fetches the plan's files,
 * works in a staging folder and ends with a target folder that holds the files and a marker. Later
 * tests change the folder or its marker and ask whether the folder still counts as installed. The
 * same fault-injecting file layer serves the install and those checks, so a scripted failure has
 * to be set up right before the call it is meant for. The servers' request logs show what was
 * asked for and from which byte.
 */
#include "models/onnx/OnnxModelFolderInstall.h"

#include "core/Clock.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "models/ModelCatalogue.h"
#include "models/transfer/ModelScopeFileList.h"
#include "models/transfer/ResumableModelDownloadError.h"
#include "support/LoopbackModelHub.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fcntl.h>
#include <ctime>

using namespace Qt::Literals::StringLiterals;

namespace {

// Limit for one whole task, an install or a listing with all its requests, not for a single
// request.
constexpr auto kFolderTimeout = std::chrono::seconds(60);
// Ends in a slash and already holds the branch, so a file name is simply appended. The Qwen3 name
// below is bare, because that test puts the revision into the path itself.
const QString kSenseVoiceRepository = u"/csukuangfj/sherpa-onnx-sense-voice-zh-en-ja-ko-yue-2024-07-17/resolve/main/"_s;
const QString kQwen3Repository = u"zengshuishui/Qwen3-ASR-onnx"_s;
const QString kQwen3Revision = u"89abcdef0123456789abcdef0123456789abcdef"_s;

// Hex digest in lower case, 64 characters long, the form the servers here publish and the plans
// carry.
QString folderSha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// GoogleTest builds a new fixture for each test, so every test starts with its own temporary
// folder, hub and request log.
class OnnxModelFolderInstallTest : public ::testing::Test {
protected:
    // Must stay repeatable: the refusal test calls it again before each of its cases to put the
    // two good responses back in place of the one the case before had spoiled.
    void SetUp() override {
        writeFileBytes(servedModel, modelBytes);
        writeFileBytes(servedTokens, tokensBytes);
        // Assigned, not appended, so a second call does not grow the list. The ModelScope test
        // adds its own server's authorities afterwards.
        options.extraCertificateAuthorities = hub.certificateAuthorities();
        hub.serveFile(kSenseVoiceRepository + u"model.int8.onnx"_s, servedModel,
                      LoopbackModelHub::published(folderSha256(modelBytes), modelBytes.size()));
        // A plain git file is vouched for by its git blob name, a hash over a short header and the
        // content, so it is not the plain hash of the bytes. It goes out in double quotes, as an
        // HTTP entity tag does.
        hub.serveGitFile(kSenseVoiceRepository + u"tokens.txt"_s, servedTokens,
                         '"' + LoopbackModelHub::gitBlobName(tokensBytes).toLatin1() + '"');
    }

    // The SenseVoice folder as the hub serves it: both digests asked of the hub.
    OnnxModelFolderPlan senseVoicePlan() const {
        // The content origin is listed because the large file's bytes are served from there and
        // not from the hub's own origin.
        OnnxModelFolderPlan plan {u"sensevoice-small-onnx"_s, u"main"_s, {}, root.path() + u"/.downloads"_s,
                                  {hub.contentOrigin()}};
        // No digest and a size of 0 leave both for the install to learn from the hub.
        for (const QString& name : {u"model.int8.onnx"_s, u"tokens.txt"_s})
            plan.files.push_back({name, hub.origin().resolved(QUrl(kSenseVoiceRepository + name)), std::nullopt, 0});
        return plan;
    }

    // Runs one install to its end and lets its exception through to the test. Every call uses the
    // same staging and target paths, so a failed attempt that left either behind would be in the
    // way of the next. Progress is added to one list that is not cleared between calls.
    void install(OnnxModelFolderPlan plan) {
        OnnxModelFolderInstallHooks hooks;
        hooks.progress = [this](qint64 done, qint64 total) { progress.emplace_back(done, total); };
        runTask(installOnnxModelFolder(files, SystemClock::shared(), std::move(plan), staging, target, options,
                                       std::move(hooks)),
                kFolderTimeout);
    }

    // Gives back a copy of the expected exception so that the test can look into it. An exception
    // of another type passes through and fails the test. When the install succeeds there is no T
    // to return, so the helper records the failure and throws to end the test.
    template <typename T>
    T failureOf(OnnxModelFolderPlan plan) {
        try {
            install(std::move(plan));
        } catch (const T& error) {
            return error;
        }
        ADD_FAILURE() << "the install did not fail as expected";
        throw std::runtime_error("no failure");
    }

    // Hidden entries are included, so a leftover dot file would show up, and the order is by name,
    // so a test can compare the whole list.
    QStringList entries(const QString& folder) const {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
    // Uses lstat, which does not follow links: a link that points nowhere still counts as an
    // entry, where QFile::exists would report nothing there.
    bool exists(const QString& path) const {
        struct stat info {};
        return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
    }

    // Has to stay the first member: the paths below are built from it while the fixture is
    // constructed, and it is destroyed last, after the hub that serves files out of it.
    TempDir root;
    FaultInjectingFileOps files;
    LoopbackModelHub hub;
    ResumableTransferOptions options;
    // 16 bytes of text and 200,000 of filler make 200,016 bytes, long enough to cut in the middle.
    const QByteArray modelBytes = QByteArray("onnx sensevoice ") + QByteArray(200'000, 'm');
    const QByteArray tokensBytes = "<blk> 0\n<sos/eos> 1\nhello 2\nworld 3\n";
    const QString servedModel = root.path() + u"/served-model.onnx"_s;
    const QString servedTokens = root.path() + u"/served-tokens.txt"_s;
    // Next to the target under the same parent, so that a move from one to the other stays on one
    // file system.
    const QString staging = root.path() + u"/Models/.sensevoice-install-1"_s;
    const QString target = root.path() + u"/Models/SenseVoiceSmallONNX"_s;
    std::vector<std::pair<qint64, qint64>> progress;
};

} // namespace

// The plan names neither digest, so this covers both kinds of proof: a published SHA-256 for the
// model and a git blob name for the tokens.
TEST_F(OnnxModelFolderInstallTest, theHubsLargeFileAndItsPlainGitFileInstallCheckedAgainstWhatItPublishes) {
    install(senseVoicePlan());
    EXPECT_EQ(entries(target),
              (QStringList {kOnnxModelFolderMarkerName.toString(), u"model.int8.onnx"_s, u"tokens.txt"_s}));
    EXPECT_EQ(readFileBytes(target + u"/model.int8.onnx"_s), modelBytes);
    EXPECT_EQ(readFileBytes(target + u"/tokens.txt"_s), tokensBytes);
    EXPECT_TRUE(isOnnxModelFolderInstalled(files, target));
    EXPECT_EQ(onnxModelFolderRevision(files, target), u"main"_s);
    EXPECT_EQ(onnxModelFolderFiles(files, target), (std::vector<QString> {u"model.int8.onnx"_s, u"tokens.txt"_s}));
    EXPECT_FALSE(exists(staging));
    // Stops here when nothing was reported, because back() on an empty vector is undefined.
    ASSERT_FALSE(progress.empty());
    // Progress counts the folder as a whole: 200,016 bytes of model and 36 of tokens, so the last
    // report is 200,052 of 200,052, though the plan gave both sizes as 0.
    EXPECT_EQ(progress.back(), std::make_pair(qint64(modelBytes.size() + tokensBytes.size()),
                                              qint64(modelBytes.size() + tokensBytes.size())));
    // The plain git file came from the hub itself, asked first for its name.
    const QList<LoopbackHttpServer::ReceivedRequest> asked = hub.hubRequests(kSenseVoiceRepository + u"tokens.txt"_s);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].method, QByteArray("HEAD"));
}

// A file whose bytes are not what its source vouches for, or for which it
// vouches for nothing, is refused, and no folder is left to pass for the model.
TEST_F(OnnxModelFolderInstallTest, aFileItsSourceDoesNotVouchForInstallsNothing) {
    // Each case replaces one of the two good responses; reason is the word the error's log detail
    // must give for the refusal.
    struct Case {
        const char* label;
        std::function<void()> serve;
        QString reason;
    };
    const QString tokensPath = kSenseVoiceRepository + u"tokens.txt"_s;
    // Two outcomes are told apart. A well-formed value that does not fit the bytes, such as 40 hex
    // digits for a git name, gives digest_differs. A value that is absent, or a tag such as
    // "content-1" that is no git name, gives no_published_digest.
    const Case cases[] = {
        {"wrong git blob name",
         [&] { hub.serveGitFile(tokensPath, servedTokens, '"' + QByteArray(40, 'e') + '"'); }, u"digest_differs"_s},
        {"no git blob name", [&] { hub.serveGitFile(tokensPath, servedTokens, "\"content-1\""); },
         u"no_published_digest"_s},
        {"wrong SHA-256",
         [&] {
             hub.serveFile(kSenseVoiceRepository + u"model.int8.onnx"_s, servedModel,
                           LoopbackModelHub::published(QString(64, u'0'), modelBytes.size()));
         },
         u"digest_differs"_s},
        {"no SHA-256",
         [&] {
             // The size is still published, so the missing digest alone is the ground for refusal.
             hub.serveFile(kSenseVoiceRepository + u"model.int8.onnx"_s, servedModel,
                           {std::nullopt, QByteArray::number(modelBytes.size())});
         },
         u"no_published_digest"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Brings back both good responses, so that only this case's change is in effect.
        SetUp();
        c.serve();
        const ModelError error = failureOf<ModelError>(senseVoicePlan());
        EXPECT_EQ(error.kind(), ModelError::Kind::verificationFailed);
        // Looks for the reason inside the detail, so the rest of that text may change freely.
        EXPECT_TRUE(error.logDetail().contains(u"reason="_s + c.reason)) << error.logDetail().toStdString();
        EXPECT_FALSE(exists(target));
        EXPECT_FALSE(exists(staging));
    }
}

// A connection cut in the middle leaves nothing installed; the next attempt
// asks only for the rest and installs the whole.
TEST_F(OnnxModelFolderInstallTest, aCutConnectionInstallsNothingAndTheNextAttemptResumes) {
    LoopbackHttpServer::Fault cut;
    // Half of 200,016 bytes: the connection closes after 100,008.
    cut.closeAfterBodyBytes = modelBytes.size() / 2;
    // Scripted for the next content request of this path; the second install below gets the file
    // undisturbed.
    hub.content.scriptNext(LoopbackModelHub::contentPathOf(kSenseVoiceRepository + u"model.int8.onnx"_s), cut);
    EXPECT_THROW(install(senseVoicePlan()), ResumableModelDownloadError);
    EXPECT_FALSE(exists(target));
    // The staging folder is gone as well, so the bytes for the resume must be kept elsewhere. Both
    // attempts name the same downloads folder in their plan.
    EXPECT_FALSE(exists(staging));

    install(senseVoicePlan());
    EXPECT_TRUE(isOnnxModelFolderInstalled(files, target));
    EXPECT_EQ(readFileBytes(target + u"/model.int8.onnx"_s), modelBytes);
    const QList<LoopbackHttpServer::ReceivedRequest> fetched =
        hub.contentRequests(kSenseVoiceRepository + u"model.int8.onnx"_s);
    ASSERT_EQ(fetched.size(), 2);
    // Bytes 0 to 100,007 are already there, so the second request reads "bytes=100008-".
    EXPECT_EQ(fetched[1].headers.value("range"), "bytes=" + QByteArray::number(modelBytes.size() / 2) + '-');
}

// The Qwen3-ASR folder from ModelScope: the file list gives the revision,
// each file's size and SHA-256, subfolders included.
TEST_F(OnnxModelFolderInstallTest, aModelScopeFolderInstallsAtTheListedRevisionWithItsSubfolders) {
    LoopbackHttpServer modelScope(LoopbackHttpServer::Scheme::https);
    // Appended, so the hub's authorities from SetUp stay in the list.
    options.extraCertificateAuthorities += modelScope.certificateAuthorities();
    const std::vector<std::pair<QString, QByteArray>> served {
        {u"model_1.7B/encoder.onnx"_s, QByteArray(70'000, 'e')},
        {u"model_1.7B/tokenizer/vocab.json"_s, "{\"a\": 0}"},
    };
    QJsonArray list;
    for (const auto& [path, bytes] : served) {
        list.append(QJsonObject {{u"Path"_s, path}, {u"Type"_s, u"blob"_s}, {u"Size"_s, bytes.size()},
                                 {u"Sha256"_s, folderSha256(bytes)}, {u"Revision"_s, kQwen3Revision}});
        // Served under the exact revision, so a URL built with a branch name would find nothing
        // here.
        modelScope.serveResource(u"/models/"_s + kQwen3Repository + u"/resolve/"_s + kQwen3Revision + u'/' + path,
                                 LoopbackHttpServer::Resource {bytes, {}, "\"ms-1\"", {}, {}});
    }
    modelScope.serve(u"/api/v1/models/"_s + kQwen3Repository + u"/repo/files"_s,
                     QJsonDocument(QJsonObject {{u"Success"_s, true}, {u"Data"_s, QJsonObject {{u"Files"_s, list}}}})
                         .toJson());
    const ModelScopeFolderListing listing =
        runTask(readModelScopeFolderListing(modelScope.url(), kQwen3Repository, u"model_1.7B"_s, options),
                kFolderTimeout);
    OnnxModelFolderPlan plan {u"qwen3-asr-1.7b-onnx"_s, listing.revision, {}, root.path() + u"/.downloads"_s, {}};
    // A listed file has two paths. The repository path, model_1.7B/tokenizer/vocab.json, goes into
    // the URL; the relative path, tokenizer/vocab.json, is where it lands in the target. Digest
    // and size come from the list, so this plan has nothing left to ask for.
    for (const ModelScopeFile& file : listing.files)
        plan.files.push_back({file.relativePath,
                              modelScopeFileURL(modelScope.url(), kQwen3Repository, listing.revision, file.repositoryPath),
                              ModelDigest {DigestAlgorithm::sha256, file.sha256}, file.byteCount});
    // Changed in a copy, so the intact plan can be installed afterwards. One wrong digest out of
    // two is enough to refuse the whole folder.
    OnnxModelFolderPlan tampered = plan;
    tampered.files[1].digest->hex = QString(64, u'f');
    EXPECT_EQ(failureOf<ModelError>(tampered).kind(), ModelError::Kind::verificationFailed);
    EXPECT_FALSE(exists(target));

    install(plan);
    EXPECT_EQ(onnxModelFolderRevision(files, target), kQwen3Revision);
    // Lists the top level alone, so the subfolder is one entry; the file inside it is read on the
    // next line.
    EXPECT_EQ(entries(target), (QStringList {kOnnxModelFolderMarkerName.toString(), u"encoder.onnx"_s, u"tokenizer"_s}));
    EXPECT_EQ(readFileBytes(target + u"/tokenizer/vocab.json"_s), served[1].second);
}

// Only the folder the marker describes is installed: a changed, extra,
// linked or missing file, or a marker edited by hand, is not.
TEST_F(OnnxModelFolderInstallTest, anInstalledFolderIsOnlyTheOneItsMarkerDescribes) {
    install(senseVoicePlan());
    ASSERT_TRUE(isOnnxModelFolderInstalled(files, target));
    const QString marker = target + u'/' + kOnnxModelFolderMarkerName.toString();
    // Kept byte for byte, so the undo steps restore exactly the marker that the install wrote.
    const QByteArray markerBytes = readFileBytes(marker);
    const QString tokens = target + u"/tokens.txt"_s;
    // Each change has its undo, so the next case starts from an installed folder again.
    struct Case {
        const char* label;
        std::function<void()> change;
        std::function<void()> undo;
    };
    const Case cases[] = {
        {"extra file", [&] { writeFileBytes(target + u"/extra.onnx"_s, "x"); },
         [&] { QFile::remove(target + u"/extra.onnx"_s); }},
        {"missing marker", [&] { QFile::remove(marker); }, [&] { writeFileBytes(marker, markerBytes); }},
        {"edited marker",
         [&] { writeFileBytes(marker, QByteArray(markerBytes).replace("\"main\"", "\"other\"")); },
         [&] { writeFileBytes(marker, markerBytes); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.change();
        EXPECT_FALSE(isOnnxModelFolderInstalled(files, target));
        c.undo();
    }
    // The one ignored entry aside.
    writeFileBytes(target + u"/.DS_Store"_s, "finder");
    // Shows two things: the Finder's file is passed over, and the undo steps above did restore the
    // folder.
    EXPECT_TRUE(isOnnxModelFolderInstalled(files, target));
    // Same size, new modification time: no longer the file that was checked.
    struct timespec later[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    // An explicit time ten seconds ahead, because the present time could equal the recorded one
    // where the file system keeps coarse times. The access time stays at now.
    later[1].tv_sec = ::time(nullptr) + 10;
    later[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(tokens).constData(), later, 0), 0);
    EXPECT_FALSE(isOnnxModelFolderInstalled(files, target));
}

// The marker is read strictly, whatever the order and spacing of its keys;
// keys it does not know are passed over.
TEST_F(OnnxModelFolderInstallTest, theMarkerIsReadStrictlyButInAnyOrder) {
    install(senseVoicePlan());
    const QString marker = target + u'/' + kOnnxModelFolderMarkerName.toString();
    const QByteArray written = readFileBytes(marker);
    const QJsonObject object = QJsonDocument::fromJson(written).object();
    // Returns the whole marker as JSON with its first file record edited. Qt's JSON values are
    // copies, so the record has to be put back into the array and the array into the object; the
    // original object stays as it was for the next case.
    const auto withFirstFile = [&](const std::function<void(QJsonObject&)>& edit) {
        QJsonArray records = object.value(u"files"_s).toArray();
        QJsonObject first = records[0].toObject();
        edit(first);
        records[0] = first;
        QJsonObject edited = object;
        edited.insert(u"files"_s, records);
        return QJsonDocument(edited).toJson();
    };
    QJsonObject withoutFiles = object;
    withoutFiles.remove(u"files"_s);
    QJsonObject withUnknown = object;
    withUnknown.insert(u"writtenBy"_s, u"an older build"_s);
    // Put together by hand because QJsonObject writes its keys sorted, so toJson could not give
    // another order. The odd spacing is part of the test.
    QByteArray reordered = "{\n\"files\":" + QJsonDocument(object.value(u"files"_s).toArray()).toJson() +
                           ",  \"artifactMerkleSHA256\" : \"" +
                           object.value(u"artifactMerkleSHA256"_s).toString().toUtf8() + "\",\"schemaVersion\":2, " +
                           "\"modelRevision\": \"main\"}";

    struct Case {
        const char* what;
        QByteArray json;
        bool installed;
    };
    const Case cases[] = {
        {"empty", QByteArray(), false},
        {"garbled", "{\"schemaVersion\": 2,", false},
        {"not an object", "[]", false},
        {"missing key", QJsonDocument(withoutFiles).toJson(), false},
        {"size as text", withFirstFile([](QJsonObject& f) { f.insert(u"byteCount"_s, u"37"_s); }), false},
        {"time as text", withFirstFile([](QJsonObject& f) { f.insert(u"modificationTime"_s, u"0"_s); }), false},
        {"fractional size", withFirstFile([](QJsonObject& f) { f.insert(u"byteCount"_s, 37.5); }), false},
        {"record missing its digest", withFirstFile([](QJsonObject& f) { f.remove(u"sha256"_s); }), false},
        {"unknown key, compact", QJsonDocument(withUnknown).toJson(QJsonDocument::Compact), true},
        {"keys in another order", reordered, true},
        {"as written", written, true},
    };
    // Each case overwrites the whole marker, so no undo is needed. The accepted cases come last
    // and show that the folder itself stayed good throughout.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFileBytes(marker, c.json);
        EXPECT_EQ(isOnnxModelFolderInstalled(files, target), c.installed);
    }
}

// The marker and the folder's listing are read through the file layer, so a
// read the file system refuses counts as not installed.
TEST_F(OnnxModelFolderInstallTest, aMarkerOrListingTheFileSystemRefusesIsNotInstalled) {
    install(senseVoicePlan());
    ASSERT_TRUE(isOnnxModelFolderInstalled(files, target));
    // Each scripted failure is used up by the one check that follows it. This one stops the marker
    // from being opened; the next lets it open and fails the first read.
    files.failPath(FileOps::Op::open, target + u'/' + kOnnxModelFolderMarkerName.toString(), EIO);
    EXPECT_FALSE(isOnnxModelFolderInstalled(files, target));
    files.failNext(FileOps::Op::read, EIO);
    EXPECT_FALSE(isOnnxModelFolderInstalled(files, target));
    // The listing opens the folder itself.
    files.failPath(FileOps::Op::open, target, EACCES);
    EXPECT_FALSE(isOnnxModelFolderInstalled(files, target));
    // With no failure left the same folder counts as installed again, so a refused read changes
    // nothing on disk.
    EXPECT_TRUE(isOnnxModelFolderInstalled(files, target));
}
