#pragma once

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>
#include <QStringView>

#include <cstddef>
#include <optional>

// How one decoding window of a Virevid run ended. Carries a digest of the
// window's output, never its text.
struct VirevidWindowReceipt {
    enum class Terminal {
        // Returned 0 and added at least one segment.
        succeeded,
        // Returned 0 and added nothing.
        empty,
        // Non-zero return code.
        failed,
        // The run was cancelled while this window ran.
        cancelled,
        // The run was cancelled before this window started.
        notAttemptedCancelled,
    };

    // "w" and the zero-based window index.
    QString windowID;
    qint64 startSample = 0;
    // Exclusive.
    qint64 endSample = 0;
    qint64 attempt = 1;
    Terminal terminal = Terminal::empty;
    // Absent when the window was not attempted.
    std::optional<qint32> backendRC;
    qint64 segmentCount = 0;
    // Lower-case hexadecimal SHA-256; absent when the window added nothing or failed.
    std::optional<QString> outputFingerprint;

    bool operator==(const VirevidWindowReceipt&) const = default;

    static QString windowIDForIndex(qint64 index);

    QJsonObject toJson() const;
    // Throws StoredJsonError when a required key is missing or a value has
    // the wrong type, range or an unknown raw text.
    static VirevidWindowReceipt fromJson(const QJsonObject& object);
};

QString virevidWindowTerminalRawText(VirevidWindowReceipt::Terminal terminal);
std::optional<VirevidWindowReceipt::Terminal> virevidWindowTerminalFromRaw(QStringView raw);

inline std::size_t qHash(VirevidWindowReceipt::Terminal terminal, std::size_t seed = 0) noexcept {
    return ::qHash(static_cast<int>(terminal), seed);
}
