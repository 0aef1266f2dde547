#pragma once

#include "core/Error.h"

#include <QHashFunctions>

#include <cstddef>

// A backend run that reported no progress for its watchdog's time-out and was
// cancelled. Final: callers do not retry a run that ended with it.
class TranscriptionBackendWatchdogError final : public Error {
public:
    enum class Kind { noProgressTimeout };

    static TranscriptionBackendWatchdogError noProgressTimeout();

    Kind kind() const noexcept { return Kind::noProgressTimeout; }
    // There is one case without payload, so all values are equal.
    bool operator==(const TranscriptionBackendWatchdogError&) const noexcept { return true; }

private:
    TranscriptionBackendWatchdogError();
};

inline std::size_t qHash(const TranscriptionBackendWatchdogError&, std::size_t seed = 0) noexcept {
    return qHash(0, seed);
}
