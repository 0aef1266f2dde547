/*
 * Builds the single error value for a backend run that went silent, pairing a fixed identifier
 * with a localised message and an untranslated detail text.
 */
#include "recognition/dispatch/TranscriptionBackendWatchdogError.h"

#include "core/LocalizedText.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kNoProgressText{"TranscriptionBackendWatchdog", "transcription_backend_no_progress_timeout",
                                        "Transcription backend stopped making progress and was cancelled",
                                        "Transcription backend stopped making progress and was cancelled"};

} // namespace

// The message text is fetched each time an error is built, not once at program start.
TranscriptionBackendWatchdogError::TranscriptionBackendWatchdogError()
    : Error(u"transcription_backend_no_progress_timeout"_s, kNoProgressText.text(),
            u"backend reported no progress within its watchdog time-out"_s) {}

TranscriptionBackendWatchdogError TranscriptionBackendWatchdogError::noProgressTimeout() {
    return TranscriptionBackendWatchdogError();
}
