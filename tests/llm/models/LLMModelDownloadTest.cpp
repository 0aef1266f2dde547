/*
 * Drives a model download manager against HTTPS servers on the loopback interface and checks what
 * it leaves on disk, in its states, in its log and in the requests received. The first fixture
 * offers one generated file under a catalogue that pins its size and digest; the manager fetches
 * it into a partial file, verifies it, moves it into place and writes a receipt. The second
 * fixture puts a model hub in its place, which publishes the digest itself. Tests stall transfers,
 * limit free space or alter files, and often build a new manager over the same folders to see what
 * survives.
 */
#include "llm/models/LLMModelManager.h"
#include "llm/models/LLMModelInstallReceipt.h"

#include "LLMModelFixture.h"
#include "core/CancelledError.h"
#include "core/Clock.h"
#include "core/PosixError.h"
#include "models/ModelServerCatalogue.h"
#include "models/transfer/ResumableModelDownloadError.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackModelHub.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TestFiles.h"

#ifdef MURMUR_HAVE_LLM_MODEL_GEN
#include "llm-model-gen/LlmModelFiles.h"
#endif

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

using Server = LoopbackHttpServer;
using State = LLMInstallationState;

constexpr auto kDownloadTimeout = std::chrono::seconds(60);
const QString kGemmaPath = u"/gemma-4-E4B-it-UD-Q4_K_XL.gguf"_s;
const QString kOtherPath = u"/other.gguf"_s;

// The file served: a generated language model where the generator is built,
// otherwise bytes of the same size.
struct ServedModel {
    // Path, bytes and digest describe one and the same file, so a test can compare an install with
    // the bytes and pin the digest without reading the file again.
    TempDir folder;
    QString path;
    QByteArray bytes;
    QString sha256;

    ServedModel() {
        path = folder.path() + u"/model.gguf"_s;
#ifdef MURMUR_HAVE_LLM_MODEL_GEN
        writeLlmModel(QFile::encodeName(path).toStdString(), LlmModelShape::tiny(), 7);
        bytes = readFileBytes(path);
#else
        bytes.resize(376736);
        // The fixed seed gives the same bytes, and so the same digest, on every run.
        QRandomGenerator generator(7);
        for (char& byte : bytes)
            byte = static_cast<char>(generator.bounded(256));
        writeBytesAt(path, bytes);
#endif
        sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }

    static const ServedModel& shared() {
        // Built on first use and kept until the process ends, so the file is written and hashed
        // once for all tests. It is handed out as const because a change would reach every later
        // test.
        static ServedModel model;
        return model;
    }
};

class LLMModelDownload : public ::testing::Test, protected LLMModelManagerGround {
protected:
    void SetUp() override {
        const ServedModel& served = ServedModel::shared();
        // Both paths lead to the same file on disk, which is why otherModel() can keep the size
        // and digest of the first model and change only its names and address.
        server.serveResource(kGemmaPath, Server::Resource {{}, served.path, "\"gguf-1\"", {}, {}});
        server.serveResource(kOtherPath, Server::Resource {{}, served.path, "\"gguf-1\"", {}, {}});
        // The order matters: the catalogue contains the server's address, and the manager is built
        // from the catalogue.
        catalogue = catalogueFromModelServer();
        createManager();
    }

    // The catalogue as the program makes it: from a model server file that
    // pins the served file under the catalogue model's path.
    LLMModelCatalogue catalogueFromModelServer() const {
        const ServedModel& served = ServedModel::shared();
        const QByteArray json = "{\"origin\": \"" + server.url().toString().toUtf8() + "\", \"archives\": {\"" +
                                kGemmaPath.toUtf8() + "\": {\"byteCount\": " + QByteArray::number(served.bytes.size()) +
                                ", \"sha256\": \"" + served.sha256.toUtf8() + "\"}}}";
        QString problem;
        const std::optional<ModelServerCatalogue> decoded = ModelServerCatalogue::decoded(json, &problem);
        // A fatal ASSERT cannot be used in a function that returns a value. After a decoding
        // problem the test is marked as failed and goes on with the catalogue made without a
        // server.
        EXPECT_TRUE(decoded) << problem.toStdString();
        return LLMModelCatalogue::fromModelServer(decoded);
    }

    // A second downloadable model of the same file.
    LLMModel otherModel() const {
        // Size and digest stay those of the copied model; both are right for the other path too.
        LLMModel other = catalogue.models.front();
        other.id = u"other"_s;
        other.displayName = u"Other"_s;
        other.downloadURL = server.url(kOtherPath);
        return other;
    }

    // Acts as a restart of the program: the folders stay, so the new manager has to find installed
    // files, partial files and the selection again by itself. A test that edits the catalogue
    // calls this afterwards, since the manager is built from it.
    void createManager() {
        // The old manager has to go first. Assigning the new one directly would construct it while
        // the old one still lives, and both would work on the same folders.
        manager.reset();
        ResumableTransferOptions options;
        options.extraCertificateAuthorities = server.certificateAuthorities();
        manager = std::make_unique<LLMModelManager>(services(catalogue, options, &steppingClock));
        manager->setPreloader(&preloader);
        gemmaStates.clear();
        announced.clear();
        // The signal carries no state, so the state is read back here, and equal neighbours are
        // stored once. Connected after construction, this sees nothing the constructor announces:
        // a model found installed at the start leaves the list empty. The manager is also the
        // context object, so the connection ends with it.
        QObject::connect(manager.get(), &LLMModelManager::statesChanged, manager.get(), [this] {
            const State state = manager->modelState(gemma());
            if (gemmaStates.empty() || gemmaStates.back() != state)
                gemmaStates.push_back(state);
        });
        QObject::connect(manager.get(), &LLMModelManager::llmSelectionChanged, manager.get(),
                         [this](const std::optional<LLMModel>& model) { announced.push_back(model); });
    }

    // Looks the model up at each call, so a test that edits the first catalogue entry gets the
    // edited model from here on.
    LLMModel gemma() const { return catalogue.models.front(); }
    qint64 size() const { return ServedModel::shared().bytes.size(); }
    QString installedFile(const QString& id = u"gemma4-e4b"_s) const { return llmFolder() + u'/' + id + u".gguf"_s; }
    ResumableModelDownloadArtifact artifact(const LLMModel& model) const { return manager->transferArtifact(model); }
    // A new QFileInfo at each call avoids its cached size, and a file that does not exist yet
    // counts as 0. Tests can therefore poll this from before the first byte arrives.
    qint64 partialSize(const LLMModel& model) const { return QFileInfo(artifact(model).partialFile()).size(); }

    // The next transfer of `path` holds its body after `bytes` until released.
    void stallAfter(const QString& path, qint64 bytes) {
        Server::Fault stall;
        stall.stallAfterBodyBytes = bytes;
        server.scriptNext(path, stall);
    }

    // Runs the task and returns a copy of the exception it ended with, for a closer look at its
    // kind and numbers. An exception of another type is not caught and fails the test by leaving
    // it.
    template <typename E>
    static E failureOf(QCoro::Task<> task) {
        try {
            runTask(std::move(task), kDownloadTimeout);
        } catch (const E& error) {
            return error;
        }
        ADD_FAILURE() << "the download did not fail as expected";
        // There is no error to return when the task succeeded, so the test is ended by throwing.
        throw std::runtime_error("no failure");
    }

    // Compares the kind alone, so downloading(0) and downloading(0.4) count as the same. Only
    // states since the last clearing of the list are seen.
    bool states(State::Kind kind) const {
        return std::any_of(gemmaStates.begin(), gemmaStates.end(), [kind](const State& s) { return s.kind == kind; });
    }

    Server server {Server::Scheme::https};
    SteppingClock steppingClock;
    LLMModelCatalogue catalogue;
    FakeLLMModelPreloader preloader;
    LogCapture log;
    // Declared after the server, clock and preloader it works with, so it is destroyed before
    // them.
    std::unique_ptr<LLMModelManager> manager;
    std::vector<State> gemmaStates;
    // Every announcement is kept, also one that carries no model, so an empty list proves that the
    // selection was not announced at all.
    std::vector<std::optional<LLMModel>> announced;
    // A member rather than a local, because the function registers itself again by this name while
    // the download runs.
    std::function<void()> growOnPromotion;
};

} // namespace

TEST_F(LLMModelDownload, installsTheServedFileSelectsTheFirstInstallAndPreloadsIt) {
    runTask(manager->download(gemma()), kDownloadTimeout);

    EXPECT_EQ(readFileBytes(installedFile()), ServedModel::shared().bytes);
    EXPECT_EQ(manager->modelState(gemma()), State::installed());
    ASSERT_FALSE(gemmaStates.empty());
    // The list begins with a download at zero, since recording started before the download and no
    // bytes were held from earlier.
    EXPECT_EQ(gemmaStates.front(), State::downloading(0));
    EXPECT_TRUE(states(State::Kind::verifying));
    EXPECT_FALSE(states(State::Kind::failed));
    EXPECT_EQ(manager->downloadProgress(gemma()), 1.0);
    EXPECT_EQ(manager->currentDownloadingModelID(), std::nullopt);
    EXPECT_FALSE(llmEntryExists(artifact(gemma()).transactionFolder()));
    EXPECT_FALSE(manager->hasResumableDownload(gemma()));
    EXPECT_EQ(server.requests(), QStringList {kGemmaPath});

    EXPECT_EQ(manager->selectedModelID(), u"gemma4-e4b"_s);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0], gemma());
    // The preload is waited for because it may run only after the download's task has ended.
    ASSERT_TRUE(spinUntil([&] { return preloader.preloads == 1; }));
    const QStringList installed = log.lines().filter(u"[LLMModelManager] Gemma 4 E4B installed at "_s);
    ASSERT_EQ(installed.size(), 1);
    EXPECT_TRUE(installed[0].endsWith(u"/gemma4-e4b.gguf (%1 bytes)"_s.arg(size()))) << installed[0].toStdString();
    // The path is shown in its redacted form only.
    EXPECT_FALSE(installed[0].contains(root.path()));

    // The next start finds it installed and selected.
    createManager();
    EXPECT_EQ(manager->modelState(gemma()), State::installed());
    EXPECT_EQ(manager->selectedModelID(), u"gemma4-e4b"_s);
    runTask(manager->download(gemma()), kDownloadTimeout);
    // Downloading an installed model ends without an error, a state change or a request; the one
    // request counted below is that of the first install.
    EXPECT_TRUE(gemmaStates.empty());
    EXPECT_EQ(server.requests().size(), 1);
}

// The install keeps what it verified beside the file, and the deletion
// takes it away with the file.
TEST_F(LLMModelDownload, anInstallLeavesAReceiptOfItsVerifiedDigestAndTheDeletionRemovesIt) {
    runTask(manager->download(gemma()), kDownloadTimeout);

    const std::optional<LLMModelInstallReceipt> receipt = LLMModelInstallReceipt::read(files, installedFile());
    ASSERT_TRUE(receipt);
    EXPECT_EQ(LLMModelInstallReceipt::pathFor(installedFile()), llmFolder() + u"/.gemma4-e4b.gguf.murmurscribe-receipt.json"_s);
    EXPECT_EQ(receipt->fileName, u"gemma4-e4b.gguf"_s);
    EXPECT_EQ(receipt->sha256, ServedModel::shared().sha256.toLower());
    EXPECT_EQ(receipt->size, size());
    // The digest is passed in, so what this comparison adds is that the file's name, size, device,
    // inode and modification time still are those in the receipt.
    const std::optional<LLMModelInstallReceipt> now =
        LLMModelInstallReceipt::stampOf(files, installedFile(), receipt->sha256);
    ASSERT_TRUE(now);
    EXPECT_EQ(*now, *receipt);
    // The mask keeps the bits of group and others: mode 0600 gives 0, while 0640 would give 040
    // and fail.
    EXPECT_EQ(permissionBits(LLMModelInstallReceipt::pathFor(installedFile())) & 077, 0u);

    manager->deleteModel(gemma());
    EXPECT_FALSE(QFileInfo::exists(installedFile()));
    EXPECT_FALSE(QFileInfo::exists(LLMModelInstallReceipt::pathFor(installedFile())));
}

// The load's check of an installed file against its receipt: an unchanged
// stamp vouches without a hash (bytes changed under a restored stamp still
// pass, which only hashing would catch), a touched file is hashed and its
// stamp renewed, other bytes or another size refuse with a failed state,
// and an install without a receipt loads as before.
// A receipt is only read, never trusted: a damaged one speaks for nothing
// and does not throw out of the load's check.
TEST(LLMModelInstallReceiptJson, aReceiptWithAKeyOfTheWrongTypeDecodesToNone) {
    const LLMModelInstallReceipt good{1, u"m.gguf"_s, 5, 7, 9, 11, QString(64, u'a')};
    // The unchanged receipt must survive the round trip first; otherwise a later empty result
    // could have another cause than the replaced key.
    ASSERT_EQ(LLMModelInstallReceipt::fromJson(good.toJson()), good);
    for (const char* key : {"format", "fileName", "size", "device", "inode", "mtimeNanoseconds", "sha256"}) {
        QJsonObject object = QJsonDocument::fromJson(good.toJson()).object();
        // Inserting under an existing key replaces its value. An array is neither a string nor a
        // number, so one wrong value serves for the text keys and the number keys alike.
        object.insert(QLatin1String(key), QJsonValue(QJsonArray{}));
        EXPECT_EQ(LLMModelInstallReceipt::fromJson(QJsonDocument(object).toJson()), std::nullopt) << key;
    }
}

// Each case starts from an intact install, applies one change behind the manager's back and runs
// the load's check. It then compares three things: whether the check threw, which state the model
// shows, and whether the stored receipt was rewritten.
TEST_F(LLMModelDownload, theLoadHoldsTheFileToItsReceipt) {
    runTask(manager->download(gemma()), kDownloadTimeout);
    const QByteArray original = readFileBytes(installedFile());
    const QString receiptPath = LLMModelInstallReceipt::pathFor(installedFile());
    QByteArray damaged = original;
    // XOR with a value other than zero changes the byte whatever it was, and the size stays the
    // same, so only a hash can tell the two files apart.
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x5a);

    const auto setModified = [&](qint64 nanoseconds) {
        // The first entry is the access time, left as it is; the second is the modification time,
        // split into seconds and the rest. 1'700'000'000'123'456'789 becomes 1'700'000'000 seconds
        // and 123'456'789 nanoseconds.
        const timespec times[2] = {{0, UTIME_OMIT}, {time_t(nanoseconds / 1'000'000'000), long(nanoseconds % 1'000'000'000)}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(installedFile()).constData(), times, 0), 0);
    };
    // Writes into the existing file instead of replacing it, so device and inode stay those of the
    // receipt. The file is flushed and closed when the lambda returns; a write after setModified()
    // would move the modification time again.
    const auto rewrite = [&](const QByteArray& bytes) {
        QFile file(installedFile());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(0));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    struct Case {
        const char* name;
        std::function<void(const LLMModelInstallReceipt& receipt)> change;
        // In this table a refused case never renews the receipt. Where both flags are false, the
        // load passes and the receipt, or its absence, stays as it was.
        bool refused;
        bool renewed;
    };
    const Case cases[] = {
        {"unchanged", [](const LLMModelInstallReceipt&) {}, false, false},
        {"bytes changed under the same stamp",
         [&](const LLMModelInstallReceipt& receipt) {
             rewrite(damaged);
             // With the old time put back, size, inode and time all match the receipt, so the
             // check has no cause to hash.
             setModified(receipt.mtimeNanoseconds);
         },
         false, false},
        {"touched", [&](const LLMModelInstallReceipt& receipt) { setModified(receipt.mtimeNanoseconds + 5'000'000'000); },
         false, true},
        {"other bytes of the same size",
         [&](const LLMModelInstallReceipt& receipt) {
             rewrite(damaged);
             // Five seconds more than the receipt says makes the stamp differ, which leads to a
             // hash, and the hash finds the changed byte.
             setModified(receipt.mtimeNanoseconds + 5'000'000'000);
         },
         true, false},
        {"cut short", [&](const LLMModelInstallReceipt&) { rewrite(original.left(original.size() - 1)); }, true, false},
        {"an install from before receipts",
         [&](const LLMModelInstallReceipt&) {
             // Without a receipt there is no digest to hold the file to, so even damaged bytes
             // load and no receipt is made up for them.
             ASSERT_TRUE(QFile::remove(receiptPath));
             rewrite(damaged);
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before may have left damaged bytes, a shorter file or no receipt. The stamp has
        // to be taken after this rewrite, which itself moves the modification time.
        rewrite(original);
        const std::optional<LLMModelInstallReceipt> fresh =
            LLMModelInstallReceipt::stampOf(files, installedFile(), ServedModel::shared().sha256);
        ASSERT_TRUE(fresh);
        LLMModelInstallReceipt::write(files, installedFile(), *fresh);
        // A new manager also drops the failed state that a refused case leaves behind.
        createManager();
        ASSERT_EQ(manager->modelState(gemma()), State::installed());

        c.change(*fresh);
        // Read after the change, so for the case that removes the receipt this is empty and must
        // still be empty after the check.
        const std::optional<LLMModelInstallReceipt> before = LLMModelInstallReceipt::read(files, installedFile());
        std::optional<LLMModelError> refusal;
        try {
            runTask(manager->checkModelFileForLoad(gemma()));
        } catch (const LLMModelError& error) {
            refusal = error;
        }
        EXPECT_EQ(refusal.has_value(), c.refused);
        if (c.refused) {
            EXPECT_EQ(refusal->kind(), LLMModelError::Kind::modelFileChanged);
            EXPECT_EQ(manager->modelState(gemma()), State::failed(refusal->userText()));
            // Only the file cut short has another size and is refused for that; the damaged file
            // of equal size is refused for its digest. As the two refusals give different reasons,
            // the log needs no clearing between cases.
            const QString reason = QFileInfo(installedFile()).size() == size() ? u"sha256_mismatch"_s : u"size_mismatch"_s;
            EXPECT_FALSE(log.lines()
                             .filter(u"[LLMModelManager] Gemma 4 E4B refused to load: kind=modelFileChanged reason="_s + reason)
                             .isEmpty());
        } else {
            EXPECT_EQ(manager->modelState(gemma()), State::installed());
        }
        const std::optional<LLMModelInstallReceipt> after = LLMModelInstallReceipt::read(files, installedFile());
        if (c.renewed) {
            ASSERT_TRUE(after);
            // The renewed receipt keeps the digest and takes the new time, so the next load can
            // again pass without a hash.
            EXPECT_EQ(after, LLMModelInstallReceipt::stampOf(files, installedFile(), fresh->sha256));
            EXPECT_NE(after, before);
        } else {
            EXPECT_EQ(after, before);
        }
    }
}

TEST_F(LLMModelDownload, anInstallWhileAnotherModelIsSelectedLeavesTheSelection) {
    catalogue.models.push_back(otherModel());
    createManager();
    runTask(manager->download(gemma()), kDownloadTimeout);
    // The first model's preload has to be over before the second download starts, or it could be
    // counted against that one.
    ASSERT_TRUE(spinUntil([&] { return preloader.preloads == 1; }));
    announced.clear();

    runTask(manager->download(otherModel()), kDownloadTimeout);
    EXPECT_EQ(manager->modelState(otherModel()), State::installed());
    EXPECT_TRUE(QFileInfo::exists(installedFile(u"other"_s)));
    EXPECT_EQ(manager->selectedModelID(), u"gemma4-e4b"_s);
    EXPECT_TRUE(announced.empty());
    // A preload would have been posted before the download ended.
    QCoreApplication::processEvents();
    EXPECT_EQ(preloader.preloads, 1);
}

TEST_F(LLMModelDownload, aDownloadCancelledAtFortyPercentKeepsItsProgressAndResumesFromItsBytes) {
    // Integer division rounds down: for 376736 bytes this is 150694, a little under forty percent.
    // The share is therefore computed from the stall itself and not written as 0.4.
    const qint64 stall = size() * 2 / 5;
    stallAfter(kGemmaPath, stall);
    // A QCoro task starts running when it is called and goes on with the event loop, so the
    // download proceeds while the test only holds the task.
    QCoro::Task<> first = manager->download(gemma());
    const double atStall = static_cast<double>(stall) / size();
    // Comparing doubles for equality works here because the same two whole numbers are divided on
    // both sides.
    ASSERT_TRUE(spinUntil([&] { return manager->downloadProgress(gemma()) == atStall; }));
    EXPECT_EQ(manager->modelState(gemma()), State::downloading(atStall));
    EXPECT_GT(manager->downloadSpeedBytesPerSecond(), 0);
    // Only an installed model can be selected.
    manager->selectModel(gemma());
    EXPECT_EQ(manager->selectedModelID(), std::nullopt);

    manager->cancelDownload();
    // These checks come before the task is awaited: cancelling must show its result at once, not
    // when the transfer has wound down.
    EXPECT_EQ(manager->modelState(gemma()), State::notDownloaded());
    EXPECT_EQ(manager->downloadProgress(gemma()), atStall);
    EXPECT_EQ(manager->downloadSpeedBytesPerSecond(), 0);
    EXPECT_EQ(manager->currentDownloadingModelID(), std::nullopt);
    const ResumableModelDownloadError cancelled = failureOf<ResumableModelDownloadError>(std::move(first));
    EXPECT_EQ(cancelled.kind(), ResumableModelDownloadError::Kind::cancelled);
    // Nothing the cancelled download still reports changes a field.
    EXPECT_EQ(manager->modelState(gemma()), State::notDownloaded());
    EXPECT_EQ(manager->downloadProgress(gemma()), atStall);
    EXPECT_FALSE(states(State::Kind::failed));
    EXPECT_EQ(log.countStartingWith(u"[LLMModelManager] Gemma 4 E4B install failed: "_s), 1);
    EXPECT_TRUE(manager->hasResumableDownload(gemma()));
    EXPECT_EQ(partialSize(gemma()), stall);

    server.releaseStalls();
    gemmaStates.clear();
    QCoro::Task<> second = manager->download(gemma());
    // The kept share is shown from the start, before the server has sent anything for the second
    // request.
    EXPECT_EQ(manager->modelState(gemma()), State::downloading(atStall));
    runTask(std::move(second), kDownloadTimeout);
    EXPECT_EQ(manager->modelState(gemma()), State::installed());
    EXPECT_EQ(readFileBytes(installedFile()), ServedModel::shared().bytes);
    const QList<Server::ReceivedRequest> requests = server.receivedRequests();
    ASSERT_EQ(requests.size(), 2);
    // Offsets count from zero, so with 150694 bytes held the first one missing is number 150694,
    // and the header reads bytes=150694- with an open end.
    EXPECT_EQ(requests.last().headers.value("range"), "bytes=" + QByteArray::number(stall) + '-');
}

TEST_F(LLMModelDownload, acceptsADigestWrittenInUpperCase) {
    // The digest is hexadecimal text, where AB and ab mean the same byte.
    catalogue.models.front().expectedSHA256 = ServedModel::shared().sha256.toUpper();
    createManager();
    runTask(manager->download(gemma()), kDownloadTimeout);
    EXPECT_EQ(manager->modelState(gemma()), State::installed());
    EXPECT_EQ(readFileBytes(installedFile()), ServedModel::shared().bytes);
}

TEST_F(LLMModelDownload, aPayloadWithAnotherDigestIsDeletedAndFailsVerification) {
    // Size and address still match, so the transfer completes and only the digest can refuse the
    // payload.
    catalogue.models.front().expectedSHA256 =
        QString::fromLatin1(QCryptographicHash::hash("another file", QCryptographicHash::Sha256).toHex());
    createManager();
    const LLMModelError error = failureOf<LLMModelError>(manager->download(gemma()));
    EXPECT_EQ(error.kind(), LLMModelError::Kind::verificationFailed);
    EXPECT_EQ(manager->modelState(gemma()), State::failed(u"Model verification failed"_s));
    EXPECT_EQ(manager->downloadProgress(gemma()), 0.0);
    EXPECT_FALSE(manager->hasResumableDownload(gemma()));
    EXPECT_FALSE(llmEntryExists(installedFile()));
    EXPECT_EQ(manager->selectedModelID(), std::nullopt);
    EXPECT_EQ(log.countStartingWith(u"[LLMModelManager] Gemma 4 E4B install failed: "_s), 1);
}

TEST_F(LLMModelDownload, aPayloadHandedOverWithAnotherSizeIsDeletedAndFailsVerification) {
    // Once the transfer has put its completed payload in place, one byte
    // more lands in it before the manager looks at it.
    const QString downloaded = artifact(gemma()).downloadedFile();
    // Other renames can come before the one that puts the payload in place. While the payload is
    // not there, the function registers itself for the next rename; once it is, one byte is
    // appended and it registers no more.
    growOnPromotion = [this, downloaded] {
        if (!QFileInfo::exists(downloaded)) {
            files.runAfter(FileOps::Op::rename, growOnPromotion);
            return;
        }
        QFile file(downloaded);
        if (file.open(QIODevice::Append))
            file.write("x");
    };
    files.runAfter(FileOps::Op::rename, growOnPromotion);

    const LLMModelError error = failureOf<LLMModelError>(manager->download(gemma()));
    EXPECT_EQ(error.kind(), LLMModelError::Kind::verificationFailed);
    EXPECT_EQ(manager->modelState(gemma()), State::failed(u"Model verification failed"_s));
    EXPECT_EQ(manager->downloadProgress(gemma()), 0.0);
    EXPECT_FALSE(manager->hasResumableDownload(gemma()));
    EXPECT_FALSE(llmEntryExists(downloaded));
    EXPECT_FALSE(llmEntryExists(installedFile()));
}

TEST_F(LLMModelDownload, refusesASecondDownloadWhileOneRunsAndLetsTheFirstFinish) {
    catalogue.models.push_back(otherModel());
    createManager();
    stallAfter(kGemmaPath, size() / 2);
    QCoro::Task<> first = manager->download(gemma());
    // Waiting for half the bytes on disk makes sure the first download is under way and held when
    // the second is asked for.
    ASSERT_TRUE(spinUntil([&] { return partialSize(gemma()) == size() / 2; }));

    const LLMModelError refused = failureOf<LLMModelError>(manager->download(otherModel()));
    EXPECT_EQ(refused.kind(), LLMModelError::Kind::anotherDownloadInProgress);
    EXPECT_EQ(manager->modelState(otherModel()), State::failed(u"Another LLM download is in progress"_s));
    EXPECT_FALSE(llmEntryExists(artifact(otherModel()).transactionFolder()));
    // A failed model cannot be selected.
    manager->selectModel(otherModel());
    EXPECT_EQ(manager->selectedModelID(), std::nullopt);
    EXPECT_TRUE(announced.empty());
    // Asked again for the running one: refused, and it is not shown as failed.
    EXPECT_THROW(runTask(manager->download(gemma()), kDownloadTimeout), LLMModelError);
    // The refused call must not write its failure over the state of the download that is still
    // running under the same model.
    EXPECT_EQ(manager->modelState(gemma()).kind, State::Kind::downloading);
    EXPECT_EQ(manager->currentDownloadingModelID(), u"gemma4-e4b"_s);

    server.releaseStalls();
    runTask(std::move(first), kDownloadTimeout);
    EXPECT_EQ(manager->modelState(gemma()), State::installed());
    EXPECT_EQ(server.requestCount(kOtherPath), 0);
    // The refusals logged nothing.
    EXPECT_EQ(log.countStartingWith(u"[LLMModelManager] Other install failed"_s), 0);
    EXPECT_EQ(log.countStartingWith(u"[LLMModelManager] Gemma 4 E4B install failed"_s), 0);
}

TEST_F(LLMModelDownload, refusesWhenTheSpaceNeededIsNotFreeAndPassesWhenItJustIs) {
    // The catalogue model as the program knows it: nothing fetched yet, so
    // its whole size and the headroom are needed.
    LLMModel big = gemma();
    big.expectedByteCount = 5101718208;
    catalogue.models.front() = big;
    // One byte too few: 5101718208 for the model and 500000000 of headroom make 5601718208. This
    // pins the exact limit together with the second half of the test, where the space is just
    // enough.
    capacity.available = qint64(5'601'718'207);
    createManager();
    const LLMModelError error = failureOf<LLMModelError>(manager->download(big));
    EXPECT_EQ(error.kind(), LLMModelError::Kind::insufficientDiskSpace);
    // Dividing by 1073741824, a power of two, loses nothing in a double, so the two figures, both
    // about 5.217, stay distinct and can be compared exactly.
    EXPECT_EQ(error.availableGB(), 5601718207.0 / 1073741824.0);
    EXPECT_EQ(error.availableGB(), manager->availableDiskSpaceGB());
    EXPECT_EQ(error.requiredGB(), 5601718208.0 / 1073741824.0);
    EXPECT_EQ(manager->modelState(big), State::failed(u"Insufficient disk space"_s));
    EXPECT_FALSE(llmEntryExists(artifact(big).transactionFolder()));
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(log.countStartingWith(u"[LLMModelManager]"_s), 0);

    // Back to the size really served, since a download of the big model could not match the file.
    catalogue = catalogueFromModelServer();
    // Exactly the needed amount must pass, so the limit itself is allowed.
    capacity.available = size() + LLMModelManager::kDownloadHeadroomBytes;
    createManager();
    runTask(manager->download(gemma()), kDownloadTimeout);
    EXPECT_EQ(manager->modelState(gemma()), State::installed());
}

TEST_F(LLMModelDownload, deletingADownloadingModelCancelsItAndLeavesNoTransferBehind) {
    stallAfter(kGemmaPath, size() / 2);
    QCoro::Task<> running = manager->download(gemma());
    ASSERT_TRUE(spinUntil([&] { return partialSize(gemma()) == size() / 2; }));

    manager->deleteModel(gemma());
    EXPECT_EQ(manager->modelState(gemma()), State::notDownloaded());
    EXPECT_EQ(manager->downloadProgress(gemma()), 0.0);
    EXPECT_EQ(manager->currentDownloadingModelID(), std::nullopt);
    // The folder is gone as soon as deleteModel() returns, while the cancelled task has not been
    // awaited yet.
    EXPECT_FALSE(llmEntryExists(artifact(gemma()).transactionFolder()));
    EXPECT_THROW(runTask(std::move(running), kDownloadTimeout), ResumableModelDownloadError);
    // The cancelled transfer wrote nothing after the folder went.
    EXPECT_FALSE(llmEntryExists(artifact(gemma()).transactionFolder()));
    EXPECT_FALSE(manager->hasResumableDownload(gemma()));
    EXPECT_EQ(manager->modelState(gemma()), State::notDownloaded());
    EXPECT_EQ(manager->downloadProgress(gemma()), 0.0);
    EXPECT_EQ(manager->selectedModelID(), std::nullopt);
}

// A verified payload that could not be moved in stays; the next download
// checks it again without fetching it, and needs only the headroom.
TEST_F(LLMModelDownload, aFailedInstallKeepsTheVerifiedPayloadForTheNextDownload) {
    // A folder with something in it stands where the file belongs, so the move fails after the
    // payload has been fetched and verified.
    QDir().mkpath(installedFile() + u"/in-the-way"_s);
    EXPECT_THROW(runTask(manager->download(gemma()), kDownloadTimeout), PosixError);
    EXPECT_EQ(manager->modelState(gemma()).kind, State::Kind::failed);
    EXPECT_EQ(manager->downloadProgress(gemma()), 0.0);
    EXPECT_TRUE(manager->hasResumableDownload(gemma()));
    EXPECT_EQ(log.countStartingWith(u"[LLMModelManager] Gemma 4 E4B install failed: "_s), 1);

    QDir(installedFile()).removeRecursively();
    // No bytes are left to fetch, so the need is 0 plus the headroom. Asking for the model's size
    // again would refuse this download.
    capacity.available = LLMModelManager::kDownloadHeadroomBytes;
    createManager();
    // The check runs on a worker and may end before the download's first
    // suspension, so the verifying state is caught where it is announced.
    std::optional<QString> selectedWhileVerifying = u"unset"_s;
    double progressWhileVerifying = -1;
    QObject::connect(manager.get(), &LLMModelManager::downloadProgressChanged, manager.get(), [&] {
        if (manager->modelState(gemma()).kind == State::Kind::verifying)
            progressWhileVerifying = manager->downloadProgress(gemma());
    });
    QObject::connect(manager.get(), &LLMModelManager::statesChanged, manager.get(), [&] {
        // The comparison with the start value limits the attempt to the first verifying state; a
        // file that is not installed yet must not become selected.
        if (manager->modelState(gemma()).kind == State::Kind::verifying && selectedWhileVerifying == u"unset"_s) {
            manager->selectModel(gemma());
            selectedWhileVerifying = manager->selectedModelID();
        }
    });
    runTask(manager->download(gemma()), kDownloadTimeout);
    EXPECT_EQ(manager->modelState(gemma()), State::installed());
    EXPECT_EQ(progressWhileVerifying, 1.0);
    EXPECT_EQ(selectedWhileVerifying, std::nullopt);
    // Still the one request of the failed install; the second download sent none.
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(readFileBytes(installedFile()), ServedModel::shared().bytes);
}

TEST_F(LLMModelDownload, withoutAModelServerOrADigestTheDownloadIsRefusedBeforeAnyRequest) {
    struct Case {
        const char* name;
        LLMModelCatalogue catalogue;
    };
    // A copy of the working catalogue in which only the digest is missing, so the refusal cannot
    // be due to the address or the size.
    LLMModelCatalogue unpinned = catalogueFromModelServer();
    unpinned.models.front().expectedSHA256.clear();
    const Case cases[] = {
        {"no server", LLMModelCatalogue::fromModelServer(std::nullopt)},
        {"no digest", unpinned},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        catalogue = c.catalogue;
        createManager();
        const LLMModelError error = failureOf<LLMModelError>(manager->download(gemma()));
        EXPECT_EQ(error.kind(), LLMModelError::Kind::verificationFailed);
        EXPECT_EQ(manager->modelState(gemma()), State::failed(u"Model verification failed"_s));
        EXPECT_FALSE(llmEntryExists(artifact(gemma()).transactionFolder()));
    }
    // Checked after the loop, so it holds for both cases together.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(log.countStartingWith(u"[LLMModelManager]"_s), 0);
}

namespace {

const QString kHubGemmaPath = u"/unsloth/gemma-4-E4B-it-GGUF/resolve/main/gemma-4-E4B-it-UD-Q4_K_XL.gguf"_s;

// The language model as the shipped catalogue offers it: a file on a model
// hub, at a size the catalogue pins, checked against the digest the hub
// publishes with its redirect to the content network.
class LLMModelHubDownload : public LLMModelDownload {
protected:
    void SetUp() override {
        // The base sets up its own server, catalogue and manager first; the catalogue and the
        // manager are then replaced by those for the hub.
        LLMModelDownload::SetUp();
        const ServedModel& served = ServedModel::shared();
        hub.serveFile(kHubGemmaPath, served.path, LoopbackModelHub::published(served.sha256, size()));
        catalogue = hubCatalogue(size());
        createManager();
    }

    // The size is a parameter so that a test can pin one that differs from what the hub publishes.
    // No digest is written here; publishedDigest asks for the hub's.
    LLMModelCatalogue hubCatalogue(qint64 pinnedSize) const {
        // The first arg call fills %1 to %3 in one pass; the number then goes to the lowest marker
        // left, %4.
        const QString json =
            uR"({"origin": "%1", "redirectOrigins": ["%2"], "files": {"gemma-4-E4B-it-UD-Q4_K_XL.gguf":
                {"path": "%3", "byteCount": %4, "publishedDigest": true}}})"_s.arg(
                hub.origin().toString(), hub.contentOrigin().toString(), kHubGemmaPath)
                .arg(pinnedSize);
        QString problem;
        const std::optional<ModelServerCatalogue> decoded = ModelServerCatalogue::decoded(json.toUtf8(), &problem);
        EXPECT_TRUE(decoded) << problem.toStdString();
        return LLMModelCatalogue::fromModelServer(decoded);
    }

    // Hides the base's function, which is not virtual, so the base's SetUp() still calls its own.
    // No signals are connected here: gemmaStates and announced do not follow this manager, and the
    // tests below ask the manager itself.
    void createManager() {
        manager.reset();
        ResumableTransferOptions options;
        options.extraCertificateAuthorities = hub.certificateAuthorities();
        manager = std::make_unique<LLMModelManager>(services(catalogue, options, &steppingClock));
        manager->setPreloader(&preloader);
    }

    // The first download holds after half the file and is cancelled there.
    void cancelHalfWay() {
        const qint64 half = size() / 2;
        Server::Fault stall;
        stall.stallAfterBodyBytes = half;
        // The stall is scripted on the content server because the file's body comes from there;
        // the hub only redirects.
        hub.content.scriptNext(LoopbackModelHub::contentPathOf(kHubGemmaPath), stall);
        QCoro::Task<> first = manager->download(gemma());
        ASSERT_TRUE(spinUntil([&] { return partialSize(gemma()) == half; }));
        manager->cancelDownload();
        EXPECT_EQ(failureOf<ResumableModelDownloadError>(std::move(first)).kind(),
                  ResumableModelDownloadError::Kind::cancelled);
        hub.content.releaseStalls();
    }

    LoopbackModelHub hub;
};

} // namespace

TEST_F(LLMModelHubDownload, installsTheFileTheHubVouchesForThroughItsContentNetwork) {
    EXPECT_TRUE(gemma().verifiesPublishedDigest);
    EXPECT_TRUE(gemma().expectedSHA256.isEmpty());
    runTask(manager->download(gemma()), kDownloadTimeout);

    EXPECT_EQ(manager->modelState(gemma()), State::installed());
    EXPECT_EQ(readFileBytes(installedFile()), ServedModel::shared().bytes);
    EXPECT_EQ(manager->selectedModelID(), u"gemma4-e4b"_s);
    EXPECT_FALSE(llmEntryExists(artifact(gemma()).transactionFolder()));
    const QList<Server::ReceivedRequest> asked = hub.hubRequests(kHubGemmaPath);
    // The hub is asked twice: HEAD for what it publishes, then GET, whose redirect leads to the
    // single content request checked below.
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].method, QByteArray("HEAD"));
    EXPECT_EQ(asked[1].method, QByteArray("GET"));
    ASSERT_EQ(hub.contentRequests(kHubGemmaPath).size(), 1);
    EXPECT_EQ(log.countStartingWith(u"[LLMModelManager] Gemma 4 E4B installed at "_s), 1);
}

TEST_F(LLMModelHubDownload, aFileTheHubDoesNotVouchForIsRefusedWithTheManagersText) {
    const ServedModel& served = ServedModel::shared();
    // A well-formed digest of as many bytes, but of other content, so only hashing the fetched
    // file can show the mismatch.
    const QString otherDigest = QString::fromLatin1(
        QCryptographicHash::hash(QByteArray(size(), 'x'), QCryptographicHash::Sha256).toHex());
    struct Case {
        const char* label;
        LoopbackModelHub::Published published;
        qint64 pinnedSize;
        // Empty where the end of the log line is not checked.
        QString reason;
        // Whether the content network is reached at all. The first two cases are refused on the
        // hub's answer alone; a wrong digest shows only once the bytes are there.
        bool fetched;
    };
    const Case cases[] = {
        {"no digest published", {std::nullopt, QByteArray::number(size())}, size(), u"no_published_digest"_s, false},
        {"a published size other than the model's", LoopbackModelHub::published(served.sha256, size()), size() - 1,
         u"published_size_differs"_s, false},
        {"another digest than the bytes have", LoopbackModelHub::published(otherDigest, size()), size(), QString(),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        hub.serveFile(kHubGemmaPath, served.path, c.published);
        catalogue = hubCatalogue(c.pinnedSize);
        createManager();
        // The hub keeps counting across the cases, so each one is measured by the difference.
        const qsizetype fetchedBefore = hub.contentRequests(kHubGemmaPath).size();
        log.clear();

        const LLMModelError error = failureOf<LLMModelError>(manager->download(gemma()));
        EXPECT_EQ(error.kind(), LLMModelError::Kind::verificationFailed);
        EXPECT_EQ(manager->modelState(gemma()), State::failed(u"Model verification failed"_s));
        EXPECT_FALSE(llmEntryExists(installedFile()));
        EXPECT_FALSE(manager->hasResumableDownload(gemma()));
        EXPECT_EQ(manager->downloadProgress(gemma()), 0);
        EXPECT_EQ(manager->currentDownloadingModelID(), std::nullopt);
        EXPECT_EQ(hub.contentRequests(kHubGemmaPath).size() - fetchedBefore, c.fetched ? 1 : 0);
        const QStringList failed = log.lines().filter(u"[LLMModelManager] Gemma 4 E4B install failed: "_s);
        ASSERT_EQ(failed.size(), 1);
        EXPECT_TRUE(failed[0].contains(u"code=verification_failed"_s)) << failed[0].toStdString();
        if (!c.reason.isEmpty()) {
            EXPECT_TRUE(failed[0].endsWith(u"reason="_s + c.reason)) << failed[0].toStdString();
        }
    }
}

TEST_F(LLMModelHubDownload, aResumeWithTheSameDigestFetchesOnlyTheRest) {
    cancelHalfWay();
    EXPECT_TRUE(manager->hasResumableDownload(gemma()));
    // The new manager has nothing in memory of the first download, so the partial bytes must be
    // found on disk.
    createManager();
    EXPECT_TRUE(manager->hasResumableDownload(gemma()));

    QCoro::Task<> second = manager->download(gemma());
    EXPECT_EQ(manager->modelState(gemma()), State::downloading(static_cast<double>(size() / 2) / size()));
    runTask(std::move(second), kDownloadTimeout);
    EXPECT_EQ(manager->modelState(gemma()), State::installed());
    EXPECT_EQ(readFileBytes(installedFile()), ServedModel::shared().bytes);
    const QList<Server::ReceivedRequest> fetched = hub.contentRequests(kHubGemmaPath);
    ASSERT_EQ(fetched.size(), 2);
    // With 376736 bytes the first half ends before offset 188368, and the request asks for
    // everything from there.
    EXPECT_EQ(fetched.last().headers.value("range"), "bytes=" + QByteArray::number(size() / 2) + '-');
}

TEST_F(LLMModelHubDownload, aDigestChangedBetweenResumeAndFinishIsRefusedAndTheKeptBytesGo) {
    cancelHalfWay();
    // The hub now stores another file of the same size under the same name.
    TempDir folder;
    QByteArray replaced = ServedModel::shared().bytes;
    // Only the last byte differs, so the half already kept is the same in both files. The bytes
    // held cannot reveal the change; the newly published digest does.
    replaced[replaced.size() - 1] = static_cast<char>(replaced.back() ^ 0x55);
    const QString replacedPath = folder.path() + u"/replaced.gguf"_s;
    writeBytesAt(replacedPath, replaced);
    const QString replacedDigest =
        QString::fromLatin1(QCryptographicHash::hash(replaced, QCryptographicHash::Sha256).toHex());
    hub.serveFile(kHubGemmaPath, replacedPath, LoopbackModelHub::published(replacedDigest, size()), "\"content-2\"");
    log.clear();

    const LLMModelError error = failureOf<LLMModelError>(manager->download(gemma()));
    EXPECT_EQ(error.kind(), LLMModelError::Kind::verificationFailed);
    EXPECT_EQ(manager->modelState(gemma()), State::failed(u"Model verification failed"_s));
    EXPECT_FALSE(llmEntryExists(installedFile()));
    // The kept bytes are dropped because they were fetched under the old digest; keeping them
    // would tie the next attempt to a file the hub no longer offers.
    EXPECT_FALSE(llmEntryExists(artifact(gemma()).partialFile()));
    EXPECT_FALSE(manager->hasResumableDownload(gemma()));
    EXPECT_EQ(manager->downloadProgress(gemma()), 0);
    // The one request is that of cancelHalfWay(): the changed digest is noticed before any more
    // content is fetched.
    EXPECT_EQ(hub.contentRequests(kHubGemmaPath).size(), 1);
    EXPECT_EQ(log.lines().filter(u"reason=published_digest_changed"_s).size(), 1);

    // The next download fetches the new file whole.
    runTask(manager->download(gemma()), kDownloadTimeout);
    EXPECT_EQ(readFileBytes(installedFile()), replaced);
    // Without a range header the transfer starts at the first byte, which shows that nothing of
    // the old file was reused.
    EXPECT_FALSE(hub.contentRequests(kHubGemmaPath).last().headers.contains("range"));
}
