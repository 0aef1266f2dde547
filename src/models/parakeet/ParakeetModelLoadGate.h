#pragma once

#include "models/ParakeetModelCacheState.h"
#include "models/parakeet/ParakeetModelIntegrity.h"
#include "models/parakeet/ParakeetModelManifest.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

class FileOps;

// What a weight file's header check found wrong with it.
struct ParakeetWeightFileProblem {
    enum class Kind {
        // Empty, or the file ends before the data its header declares.
        truncated,
        // Not a Parakeet model file, or not the dimensions the model has.
        notParakeetModel
    };
    Kind kind = Kind::notParakeetModel;
    // The check's own short account for the log; names no user path.
    QString text;
    bool operator==(const ParakeetWeightFileProblem&) const = default;
};

// Reads the header of the weight file at the path and says what is wrong
// with it, nothing when it is sound. Runs on the gate's thread; a throw
// counts as an unreadable file.
using ParakeetWeightFileCheck =
    std::function<std::optional<ParakeetWeightFileProblem>(const QString& weightFilePath)>;

// The structural check's finding: the first issue, and the header check's
// account when that check raised it.
struct ParakeetStructureFinding {
    ParakeetIntegrityIssue issue;
    QString problem;
    bool operator==(const ParakeetStructureFinding&) const = default;
};

// An earlier release's model, recognised by the size and digest of one file.
struct ParakeetPreviousModel {
    QString name;
    // Relative to the model folder.
    QString path;
    qint64 size = 0;
    QString sha256;
    bool operator==(const ParakeetPreviousModel&) const = default;
};

// The check before every load of the Parakeet model: verify the installed
// folder against the shipped manifest, reinstall it from the program's copy
// when it is damaged or an earlier release's, refuse the load when it cannot
// be made sound. Runs on the caller's thread; takes the install lock only to
// repair.
namespace ParakeetModelLoadGate {

struct Environment {
    QString modelDirectory;
    // The program's own copy of the model folder.
    std::optional<QString> bundleDirectory;
    std::optional<ParakeetModelManifest> manifest;
    // The structural check's reading of the weight file's header; none
    // checks only the file itself.
    ParakeetWeightFileCheck weightFileCheck;
    // Replaces the installed folder from the program's copy; may throw.
    std::function<void()> reinstall;
    // False when hosted by a test runner: neither repair nor receipt.
    bool allowsWrites = true;
    std::vector<ParakeetPreviousModel> previousModels;
};

struct Outcome {
    enum class Kind { verified, verifiedWithoutManifest, repaired, updated };
    Kind kind = Kind::verified;
    // For repaired: the first issue found before the reinstall.
    std::optional<ParakeetIntegrityIssue> issue;
    // For updated: the earlier release that was replaced.
    QString previousModelName;

    static Outcome verified() { return {Kind::verified, std::nullopt, {}}; }
    static Outcome verifiedWithoutManifest() { return {Kind::verifiedWithoutManifest, std::nullopt, {}}; }
    static Outcome repaired(ParakeetIntegrityIssue issue) { return {Kind::repaired, std::move(issue), {}}; }
    static Outcome updated(QString name) { return {Kind::updated, std::nullopt, std::move(name)}; }
    bool operator==(const Outcome&) const = default;
};

// Throws ParakeetError::modelIntegrityRefused when the folder stays unsound;
// a failed reinstall is logged, never thrown.
Outcome evaluate(const Environment& environment, FileOps& files);

} // namespace ParakeetModelLoadGate

// The check used without a manifest: the folder's weight file (the f16 one
// when it is there, else the q8_0 one) exists, is regular, is not empty,
// reads at head and tail and then passes `check` when one is given. A
// truncated file is a sizeMismatch, any other header problem unreadable
// with errno 0; a folder with neither file misses the f16 one.
std::optional<ParakeetStructureFinding> checkWeightFileStructure(FileOps& files, const QString& modelDirectory,
                                                                 const ParakeetWeightFileCheck& check);

// The check of a weight file a verified download put in place, when there is
// no manifest: the folder's receipt keeps the SHA-256 it was verified
// against, and a file of the recorded size must still have it (hashed only
// when its stat changed since; a passing hash renews the stamp when writes
// are allowed). A file of another size, or no kept digest, passes: the
// structural check speaks for it. The issue found, none when it passes.
std::optional<ParakeetIntegrityIssue> checkWeightFileAgainstKeptDigest(FileOps& files, const QString& modelDirectory,
                                                                      bool allowsWrites);
// Keeps the SHA-256 a download of the weight file `name` in `folder` was
// verified against in the folder's receipt, with the file's stamp, for the
// check above. Throws PosixError when the file cannot be read, and
// DurableWriteError when the receipt cannot be written.
void keepVerifiedWeightFileDigest(FileOps& files, const QString& folder, const QString& name, const QString& sha256);

// The first earlier release whose file is in the folder, by size then digest.
std::optional<ParakeetPreviousModel> detectInstalledPreviousModel(FileOps& files, const QString& modelDirectory,
                                                                  const std::vector<ParakeetPreviousModel>& models);

// Whether the installed folder matches the manifest, for the engine's
// failure analysis; reads only and writes no receipt.
ParakeetModelCacheState parakeetCacheIntegrity(FileOps& files, const QString& modelDirectory,
                                               const std::optional<ParakeetModelManifest>& manifest);
