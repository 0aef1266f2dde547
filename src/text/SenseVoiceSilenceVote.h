#pragma once

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

class ResourceLocator;
class VirevidRuntime;

// Lets the audio decide whether a SenseVoice result made only of silence
// words ("the", "我", ...) is speech or what the engine writes for silence:
// Silero's voice-activity detector runs over the same audio, and the text
// is dropped only when it finds no speech at all. A vote that cannot be
// taken keeps the text. Each vote makes and frees its own detector, so votes
// share nothing and may run at the same time.
class SenseVoiceSilenceVote {
public:
    struct Decision {
        enum class Kind {
            // The text stays.
            keep,
            // The result counts as no text.
            noText,
            // Not only silence words: no vote was taken.
            notApplicable,
        };
        Kind kind = Kind::notApplicable;
        // A log text; empty for notApplicable.
        QString reason;

        static Decision keep(QString reason) { return {Kind::keep, std::move(reason)}; }
        static Decision noText(QString reason) { return {Kind::noText, std::move(reason)}; }
        static Decision notApplicable() { return {}; }
        bool operator==(const Decision&) const = default;
    };

    struct SpeechVote {
        enum class Kind { speech, unavailable, noSpeech };
        Kind kind = Kind::noSpeech;
        // Positive for speech.
        int regionCount = 0;
        // Why the vote could not be taken, for unavailable.
        QString reason;

        static SpeechVote speech(int regions) { return {Kind::speech, regions, {}}; }
        static SpeechVote unavailable(QString reason) { return {Kind::unavailable, 0, std::move(reason)}; }
        static SpeechVote noSpeech() { return {}; }
        bool operator==(const SpeechVote&) const = default;
    };

    // The model file among the program's resources.
    static constexpr QStringView kModelResource = u"models/ggml-silero-v6.2.0.bin";
    static constexpr int kSampleRate = 16'000;

    // The runtime must outlive this object. Destroying it waits for the
    // votes of `decide` still running on the thread pool, awaited or not.
    explicit SenseVoiceSilenceVote(VirevidRuntime& runtime);
    ~SenseVoiceSilenceVote();
    SenseVoiceSilenceVote(const SenseVoiceSilenceVote&) = delete;
    SenseVoiceSilenceVote& operator=(const SenseVoiceSilenceVote&) = delete;

    // "i", "the", "그", "我", "こ", "そ", "う".
    static const QSet<QString>& silenceWords();
    // The maximal runs of letters, marks and digits of the text's
    // compatibility-composed, lower-cased form.
    static QStringList tokens(const QString& text);
    // At least one token, and every token a silence word.
    static bool isOnlySilenceWords(const QString& text);
    // The shipped model, none when it is not among the resources.
    static std::optional<QString> bundledModelPath(const ResourceLocator& resources);

    // `vote` on the thread pool. `samples` are 16 kHz mono; null when the
    // audio is not in memory.
    QCoro::Task<Decision> decide(QString text, std::shared_ptr<const std::vector<float>> samples,
                                 std::optional<QString> modelPath) const;
    Decision vote(const QString& text, std::span<const float> samples,
                  const std::optional<QString>& modelPath) const;
    SpeechVote detectSpeech(std::span<const float> samples, const std::optional<QString>& modelPath) const;

private:
    VirevidRuntime& m_runtime;
    // Votes of `decide` not finished yet.
    mutable std::mutex m_runningLock;
    mutable std::condition_variable m_runningDone;
    mutable int m_running = 0;
};
