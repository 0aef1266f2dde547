#pragma once

#include "core/Error.h"
#include "recognition/ASRTokenTiming.h"
#include "runtimes/parakeet/ParakeetAsrManager.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <vector>

class Clock;
class RussianYoRestorer;

// The result of a Parakeet run, a preview's or a file's (or one of its
// progress reports).
struct ParakeetTranscriptionResult {
    QString text;
    // One line per sentence segment: "[hh:mm:ss.mmm --> hh:mm:ss.mmm]  text".
    QString timestampedText;
    // Averaged over the chunks, weighted by their sample counts.
    float confidence = 0;
    double audioDuration = 0;
    double processingTime = 0;
    int chunksCompleted = 0;
    int chunksTotal = 0;
    // Empty in previews and progress reports.
    std::vector<ASRTokenTiming> tokenTimings;
};

// Called after each chunk of a file run, on the engine's thread.
using ParakeetProgressCallback = std::function<void(const ParakeetTranscriptionResult&)>;

// A preview the engine would not start; voice typing then shows none.
class ParakeetPreviewSkipped final : public Error {
public:
    explicit ParakeetPreviewSkipped(QString reason);
    const QString& reason() const noexcept { return m_reason; }

private:
    QString m_reason;
};

namespace ParakeetTranscription {

inline constexpr qint64 kSampleRate = 16'000;
// The toolkit refuses shorter input: 0.3 s.
inline constexpr qint64 kMinimumSamples = 4'800;

// "%02d:%02d:%02d.%03d" of the time truncated to whole milliseconds.
QString formatTimestamp(double seconds);
// The toolkit's hint: one of the languages it is told about, or none.
std::optional<QString> languageHint(const std::optional<QString>& language);
// The chunk's lines at `offset` seconds: one line over the chunk without
// token timings, else one per sentence segment of at most 30 s.
QString timestampedText(const ParakeetAsrResult& chunk, double offset);
// The text repairs every result goes through: the unknown-token repair, then
// the "ё" restoration; the timestamped text gets the same replacements when
// the restoration applied any.
void repairTexts(const RussianYoRestorer& restorer, QString& text, QString& timestamped);

// One padded model window of at most 240,000 samples decoded with `state`;
// blocking, for a pool thread.
ParakeetAsrResult decodeOneWindow(ParakeetAsrManager& manager, std::vector<float> samples,
                                  ParakeetDecoderState& state, const std::optional<QString>& language,
                                  std::stop_token stop);

// The toolkit's transcription of up to 300 s with `state` carried: a short
// input is one padded model window decoded with the state, a longer one goes
// through the chunk processor. Fewer than 4,800 samples are refused.
QCoro::Task<ParakeetAsrResult> transcribeSamples(ParakeetAsrManager& manager, std::vector<float> samples,
                                                  std::shared_ptr<ParakeetDecoderState> state,
                                                  std::optional<QString> language, const Clock& clock,
                                                  std::stop_token stop);

} // namespace ParakeetTranscription
