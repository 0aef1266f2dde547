#pragma once

#include "core/Error.h"
#include "models/parakeet/ParakeetModelIntegrity.h"

#include <optional>

// The Parakeet engine's errors; the user text is the description. It sits
// with the model folder's checks because the load gate raises one of them
// and the engine, above it, handles them all.
class ParakeetError final : public Error {
public:
    // notSupported: this computer cannot run the engine. Nothing raises it on
    // the x86-64 builds, where the engine runs wherever the program does; the
    // failure details still name it.
    enum class Kind { transcriptionFailed, patchFailed, modelIntegrityRefused, modelNotLoaded, notSupported };

    static ParakeetError transcriptionFailed(const QString& message);
    static ParakeetError patchFailed(const QString& message);
    static ParakeetError modelIntegrityRefused(const ParakeetIntegrityIssue& issue);
    static ParakeetError modelNotLoaded();
    static ParakeetError notSupported();

    Kind kind() const noexcept { return m_kind; }
    // The refused file, for modelIntegrityRefused.
    const std::optional<ParakeetIntegrityIssue>& issue() const noexcept { return m_issue; }

private:
    ParakeetError(Kind kind, QString code, QString userText, QString logDetail,
                  std::optional<ParakeetIntegrityIssue> issue = std::nullopt);

    Kind m_kind;
    std::optional<ParakeetIntegrityIssue> m_issue;
};
