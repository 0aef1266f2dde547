#pragma once

#include "fakes/platform/FakeDialogService.h"
#include "fakes/platform/FakeWorkspace.h"
#include "llm/models/LLMModelFixture.h"
#include "models/ModelServerCatalogue.h"
#include "state/StateHarness.h"
#include "support/LoopbackHttpServer.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "support/TestFiles.h"
#include "ui/llm/LLMModelCardViewModel.h"
#include "ui/llm/LLMModelsViewModel.h"
#include "ui/settings/AIFeaturesSettingsViewModel.h"

#ifdef MURMUR_HAVE_LLM_MODEL_GEN
#include "llm-model-gen/LlmModelFiles.h"
#endif

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

// The file the model server serves: a generated language model where the
// generator is built, otherwise bytes of the same size. Made once.
struct ServedLLMFile {
    TempDir folder;
    QString path = folder.path() + QStringLiteral("/model.gguf");
    QByteArray bytes;
    QString sha256;

    ServedLLMFile() {
#ifdef MURMUR_HAVE_LLM_MODEL_GEN
        writeLlmModel(QFile::encodeName(path).toStdString(), LlmModelShape::tiny(), 7);
        bytes = readFileBytes(path);
#else
        bytes.resize(376736);
        QRandomGenerator generator(7);
        for (char& byte : bytes)
            byte = static_cast<char>(generator.bounded(256));
        writeBytesAt(path, bytes);
#endif
        sha256 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }
    static const ServedLLMFile& shared() {
        static ServedLLMFile file;
        return file;
    }
};

// The language model page over the real manager, whose two-entry catalogue
// (the program's model and a second one of the same file) a TLS loopback
// server serves; the app-wide state, the file manager and the alerts are
// fakes. The manager's clock steps a second at each read, so the transfer
// reports, and the speed is measured, at every write.
struct LLMModelsPageRig : LLMModelManagerGround {
    static constexpr auto kDownloadTimeout = std::chrono::seconds(60);
    static inline const QString kGemmaPath = QStringLiteral("/gemma-4-E4B-it-UD-Q4_K_XL.gguf");
    static inline const QString kOtherPath = QStringLiteral("/other.gguf");

    LLMModelsPageRig() {
        const ServedLLMFile& served = ServedLLMFile::shared();
        server.serveResource(kGemmaPath, {{}, served.path, "\"gguf-1\"", {}, {}});
        server.serveResource(kOtherPath, {{}, served.path, "\"gguf-1\"", {}, {}});
        catalogue = catalogueFromModelServer();
        LLMModel other = catalogue.models.front();
        other.id = QStringLiteral("other");
        other.displayName = QStringLiteral("Other");
        other.isRecommended = false;
        other.downloadURL = server.url(kOtherPath);
        catalogue.models.push_back(other);
    }
    ~LLMModelsPageRig() {
        // A download the page started may still run; cancelled, it ends.
        page.reset();
        manager.reset();
    }

    LLMModelCatalogue catalogueFromModelServer() const {
        const ServedLLMFile& served = ServedLLMFile::shared();
        const QByteArray json = "{\"origin\": \"" + server.url().toString().toUtf8() + "\", \"archives\": {\"" +
                                kGemmaPath.toUtf8() + "\": {\"byteCount\": " + QByteArray::number(served.bytes.size()) +
                                ", \"sha256\": \"" + served.sha256.toUtf8() + "\"}}}";
        QString problem;
        const std::optional<ModelServerCatalogue> decoded = ModelServerCatalogue::decoded(json, &problem);
        EXPECT_TRUE(decoded) << problem.toStdString();
        return LLMModelCatalogue::fromModelServer(decoded);
    }

    // The manager as the program starts it, then the page over it.
    LLMModelsViewModel& open() {
        page.reset();
        manager.reset();
        ResumableTransferOptions options;
        options.extraCertificateAuthorities = server.certificateAuthorities();
        manager = std::make_unique<LLMModelManager>(services(catalogue, options, &stepping));
        manager->setPreloader(&preloader);
        page = std::make_unique<LLMModelsViewModel>(
            LLMModelsViewModel::Services{*manager, *state, workspace, dialogs});
        return *page;
    }

    LLMModel model(int index) const { return catalogue.models[static_cast<std::size_t>(index)]; }
    LLMModelCardViewModel& card(const QString& id) const {
        LLMModelCardViewModel* found = page->card(id);
        if (!found)
            throw std::runtime_error("no card of that model");
        return *found;
    }
    LLMModelCardViewModel& gemmaCard() const { return card(QStringLiteral("gemma4-e4b")); }
    LLMModelCardViewModel& otherCard() const { return card(QStringLiteral("other")); }
    qint64 servedSize() const { return ServedLLMFile::shared().bytes.size(); }
    qint64 partialSize(const LLMModel& model) const {
        return QFileInfo(manager->transferArtifact(model).partialFile()).size();
    }
    // The next transfer of `path` holds its body after `bytes` until released.
    void stallAfter(const QString& path, qint64 bytes) {
        LoopbackHttpServer::Fault stall;
        stall.stallAfterBodyBytes = bytes;
        server.scriptNext(path, stall);
    }
    // Installs a model without the page, as an earlier visit would have.
    void install(const LLMModel& model) { runTask(manager->download(model), kDownloadTimeout); }
    bool waitForState(const LLMModel& model, LLMInstallationState::Kind kind) {
        return spinUntil([&] { return manager->modelState(model).kind == kind; });
    }

    LoopbackHttpServer server{LoopbackHttpServer::Scheme::https};
    SteppingClock stepping;
    LLMModelCatalogue catalogue;
    FakeLLMModelPreloader preloader;
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    FakeWorkspace workspace;
    FakeDialogService dialogs;
    std::unique_ptr<LLMModelManager> manager;
    std::unique_ptr<LLMModelsViewModel> page;
};
