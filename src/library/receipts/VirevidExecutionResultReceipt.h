#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>

// The overall outcome of a Virevid run, and whether its transcript was
// stored in the note.
struct VirevidExecutionResultReceipt {
    enum class Terminal {
        inProgress,
        complete,
        noSpeech,
        needsAttention,
        cancelledPartial,
    };

    Terminal terminal = Terminal::inProgress;
    // False until the transcript is stored, and false again when storing failed.
    bool persisted = false;

    bool operator==(const VirevidExecutionResultReceipt&) const = default;

    QJsonObject toJson() const;
    // Throws StoredJsonError when a key is missing or a value has the wrong
    // type or an unknown raw text.
    static VirevidExecutionResultReceipt fromJson(const QJsonObject& object);
};

QString virevidExecutionTerminalRawText(VirevidExecutionResultReceipt::Terminal terminal);
std::optional<VirevidExecutionResultReceipt::Terminal> virevidExecutionTerminalFromRaw(QStringView raw);

inline std::size_t qHash(VirevidExecutionResultReceipt::Terminal terminal, std::size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(terminal), seed);
}
