#pragma once

#include "core/Error.h"

#include <QHashFunctions>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUrl>

#include <optional>
#include <vector>

struct ModelServerCatalogue;

// One downloadable language model: a GGUF file of an exact size and digest.
// Entries are told apart by their id alone, whatever their other fields say.
struct LLMModel {
    // The installed file is the id followed by ".gguf"; the stored selection holds the id.
    QString id;
    QString displayName;
    // A file of any other size is never treated as installed.
    qint64 expectedByteCount = 0;
    // Empty when this build has no model server: such an entry cannot be downloaded.
    QUrl downloadURL;
    // 64 hexadecimal digits, compared without regard to case; empty when the
    // model server pins none, and then the download is refused unless the
    // server publishes the digest.
    QString expectedSHA256;
    // No digest of its own, but the server publishes the file's SHA-256 and
    // size with its first answer: the download asks for them first and is
    // checked against them (the size must be `expectedByteCount`).
    bool verifiesPublishedDigest = false;
    QString descriptionKey;
    QString memoryHintKey;
    bool isRecommended = false;

    friend bool operator==(const LLMModel& a, const LLMModel& b) { return a.id == b.id; }
};

inline size_t qHash(const LLMModel& model, size_t seed = 0) noexcept { return qHash(model.id, seed); }

// The ordered list of downloadable models. The order matters: a stored
// selection of a model that left the list falls to the first installed entry.
// The entries are fixed by the program; where they are fetched and what they
// must hash to come from the model server's catalogue.
struct LLMModelCatalogue {
    static constexpr QStringView kGemma4E4BID = u"gemma4-e4b";

    std::vector<LLMModel> models;
    // Where the model server may redirect a download (its content network).
    QList<QUrl> redirectOrigins;

    // The program's one entry, "gemma4-e4b": its URL is the server's origin
    // plus the file's path and its size and SHA-256 are the ones the
    // server's catalogue pins ("files" or "archives"), or its size is pinned
    // and its SHA-256 is the one the server publishes; without a server, or
    // without either digest, it cannot be downloaded (an installed copy is
    // still used).
    static LLMModelCatalogue fromModelServer(const std::optional<ModelServerCatalogue>& server);

    // The first entry whose id equals `id` exactly (case-sensitive).
    std::optional<LLMModel> find(QStringView id) const;
};

// What the model views and the services see of one model's file.
struct LLMInstallationState {
    enum class Kind { notDownloaded, downloading, verifying, installed, failed };

    Kind kind = Kind::notDownloaded;
    // 0 to 1; only `downloading` carries it.
    double progress = 0;
    // The user text of the failure; only `failed` carries it.
    QString error;

    static LLMInstallationState notDownloaded() { return {}; }
    static LLMInstallationState downloading(double progress) { return {Kind::downloading, progress, {}}; }
    static LLMInstallationState verifying() { return {Kind::verifying, 0, {}}; }
    static LLMInstallationState installed() { return {Kind::installed, 0, {}}; }
    static LLMInstallationState failed(const QString& error) { return {Kind::failed, 0, error}; }

    friend bool operator==(const LLMInstallationState&, const LLMInstallationState&) = default;
};

// The failures of the language model store and its downloads.
class LLMModelError final : public Error {
public:
    enum class Kind { downloadFailed, insufficientDiskSpace, verificationFailed, modelNotInstalled,
                      anotherDownloadInProgress, modelFileChanged };

    static LLMModelError downloadFailed(const QString& message);
    // Both in gigabytes of 2^30 bytes.
    static LLMModelError insufficientDiskSpace(double availableGB, double requiredGB);
    static LLMModelError verificationFailed();
    // The same text; `reason` (a code naming no user content) goes into the log detail.
    static LLMModelError verificationFailed(const QString& reason);
    static LLMModelError modelNotInstalled();
    static LLMModelError anotherDownloadInProgress();
    // An installed file no longer matches the digest its download was
    // verified against; `reason` (a code naming no user content) goes into
    // the log detail.
    static LLMModelError modelFileChanged(const QString& reason);

    Kind kind() const noexcept { return m_kind; }
    double availableGB() const noexcept { return m_availableGB; }
    double requiredGB() const noexcept { return m_requiredGB; }

private:
    LLMModelError(Kind kind, QString code, QString userText, QString logDetail);

    Kind m_kind;
    double m_availableGB = 0;
    double m_requiredGB = 0;
};
