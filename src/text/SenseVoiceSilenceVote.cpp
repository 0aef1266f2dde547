/*
 * Settles whether a transcript that holds nothing but silence words is kept or counts as no text.
 * `decide` hands the work to the thread pool and `vote` does it: the text is split into tokens and
 * checked first, and the detector runs over the samples only if that check passes. `detectSpeech`
 * reduces its outcome to three cases, and just one of them, a run that found no region, lets the
 * text go. The state that concurrent calls share is the count of running jobs, kept under a mutex,
 * which the destructor waits on.
 */
#include "text/SenseVoiceSilenceVote.h"

#include "text/TextCharacters.h"

#include "core/ThreadPoolTask.h"
#include "platform/resources/ResourceLocator.h"
#include "runtimes/virevid/VirevidRuntime.h"
#include "text/UnicodeNormalization.h"

#include <QFile>
#include <QFileInfo>

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// The detector's settings over the library's defaults. The threshold is
// also printed in the reasons, as "0.3".
constexpr float kSpeechThreshold = 0.3f;
constexpr int kMinimumSpeechMilliseconds = 250;
constexpr int kMinimumSilenceMilliseconds = 800;
constexpr float kMaximumSpeechSeconds = 28.0f;
constexpr int kSpeechPaddingMilliseconds = 300;

// `QString::number` rounds to six significant digits, so the float prints as "0.3" and not as
// 0.300000012.
QString thresholdText() {
    return QString::number(kSpeechThreshold);
}


// Marks count along with letters, so a combining accent or vowel sign does not cut a word in two.
bool isTokenScalar(char32_t scalar) {
    return (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_ND_MASK)) != 0;
}

} // namespace

SenseVoiceSilenceVote::SenseVoiceSilenceVote(VirevidRuntime& runtime) : m_runtime(runtime) {}

const QSet<QString>& SenseVoiceSilenceVote::silenceWords() {
    // Entries must be in the form `tokens` produces, composed and lower-cased: an "I" or "The"
    // here would match nothing.
    static const QSet<QString> words {u"i"_s, u"the"_s, u"그"_s, u"我"_s, u"こ"_s, u"そ"_s, u"う"_s};
    return words;
}

QStringList SenseVoiceSilenceVote::tokens(const QString& text) {
    // Folding comes first so that "THE" and full-width "Ｔｈｅ" both end up as "the"; the offsets
    // below refer to the folded string.
    const QString folded = lowercasedInRootLocale(normalizedNFKC(text));
    QStringList tokens;
    qsizetype runStart = -1;
    for (qsizetype i = 0; i < folded.size();) {
        char32_t scalar = folded[i].unicode();
        qsizetype width = 1;
        // A surrogate pair is classified as one scalar and stepped over whole. An unpaired
        // surrogate is no letter, mark or digit, so it ends the run.
        if (folded[i].isHighSurrogate() && i + 1 < folded.size() && folded[i + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(folded[i], folded[i + 1]);
            width = 2;
        }
        if (isTokenScalar(scalar)) {
            if (runStart < 0)
                runStart = i;
        } else if (runStart >= 0) {
            tokens.append(folded.mid(runStart, i - runStart));
            runStart = -1;
        }
        i += width;
    }
    // A run that reaches the end has no separator to close it: in "the, 我" the comma closes "the",
    // and "我" is added here.
    if (runStart >= 0)
        tokens.append(folded.mid(runStart));
    return tokens;
}

bool SenseVoiceSilenceVote::isOnlySilenceWords(const QString& text) {
    const QStringList words = tokens(text);
    // `all_of` is true for an empty list, so without this an empty or punctuation-only text would
    // pass as silence words.
    if (words.isEmpty())
        return false;
    const QSet<QString>& silence = silenceWords();
    return std::all_of(words.cbegin(), words.cend(), [&](const QString& word) { return silence.contains(word); });
}

std::optional<QString> SenseVoiceSilenceVote::bundledModelPath(const ResourceLocator& resources) {
    const QString path = resources.locate(kModelResource.toString());
    return path.isEmpty() ? std::nullopt : std::optional<QString>(path);
}

QCoro::Task<SenseVoiceSilenceVote::Decision> SenseVoiceSilenceVote::decide(
    QString text, std::shared_ptr<const std::vector<float>> samples, std::optional<QString> modelPath) const {
    {
        // Counted before the job is queued, so the destructor also waits for a job that has not
        // started.
        std::lock_guard lock(m_runningLock);
        ++m_running;
    }
    auto job = [this, text = std::move(text), samples = std::move(samples), modelPath = std::move(modelPath)] {
        struct Finished {
            const SenseVoiceSilenceVote& vote;
            // Runs on each way out of the job, exceptions included. Notifying with the lock held
            // keeps the waiting destructor from returning, and the condition variable from going
            // away, before `notify_all` is done.
            ~Finished() {
                std::lock_guard lock(vote.m_runningLock);
                if (--vote.m_running == 0)
                    vote.m_runningDone.notify_all();
            }
        } finished{*this};
        // Null samples become an empty span, which `detectSpeech` reports as unavailable, so the
        // text is kept.
        return vote(text, samples ? std::span<const float>(*samples) : std::span<const float>(), modelPath);
    };
    co_return co_await runOnThreadPool(std::move(job));
}

SenseVoiceSilenceVote::~SenseVoiceSilenceVote() {
    std::unique_lock lock(m_runningLock);
    m_runningDone.wait(lock, [this] { return m_running == 0; });
}

SenseVoiceSilenceVote::Decision SenseVoiceSilenceVote::vote(const QString& text, std::span<const float> samples,
                                                            const std::optional<QString>& modelPath) const {
    // The text check costs little and spares ordinary transcripts the model load.
    if (!isOnlySilenceWords(text))
        return Decision::notApplicable();
    const QString duration = QString::asprintf("%.1f", static_cast<double>(samples.size()) / kSampleRate);
    const SpeechVote speech = detectSpeech(samples, modelPath);
    switch (speech.kind) {
    case SpeechVote::Kind::speech:
        return Decision::keep(u"only silence words, but Silero found %1 speech region(s) @%2"_s.arg(
            QString::number(speech.regionCount), thresholdText()));
    case SpeechVote::Kind::unavailable:
        return Decision::keep(
            u"only silence words, audio vote unavailable (%1) — a vote we could not take must not delete text"_s.arg(
                speech.reason));
    case SpeechVote::Kind::noSpeech:
        break;
    }
    return Decision::noText(u"only silence words (%1) and Silero found no speech region in %2s @%3"_s.arg(
        QString::number(tokens(text).size()), duration, thresholdText()));
}

SenseVoiceSilenceVote::SpeechVote SenseVoiceSilenceVote::detectSpeech(std::span<const float> samples,
                                                                      const std::optional<QString>& modelPath) const {
    if (samples.empty())
        return SpeechVote::unavailable(u"audio not in memory"_s);
    if (!modelPath || modelPath->isEmpty() || !QFileInfo(*modelPath).isFile())
        return SpeechVote::unavailable(u"no bundled Silero model"_s);
    // The library counts samples in a 32-bit int; a longer buffer (over 37
    // hours) cannot be passed, and a vote on part of it would not be a vote
    // on the audio.
    if (samples.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        return SpeechVote::unavailable(u"audio longer than the detector's 32-bit sample count"_s);

    VirevidVadContextParams contextParams = m_runtime.virevid_vad_default_context_params();
    contextParams.n_threads = 1;
    contextParams.use_gpu = false;
    const QByteArray path = QFile::encodeName(*modelPath);
    VirevidVadContext* context = m_runtime.virevid_vad_init_from_file_with_params(path.constData(), contextParams);
    if (!context)
        return SpeechVote::unavailable(u"Silero context could not be created"_s);

    VirevidVadParams params = m_runtime.virevid_vad_default_params();
    params.threshold = kSpeechThreshold;
    params.min_speech_duration_ms = kMinimumSpeechMilliseconds;
    params.min_silence_duration_ms = kMinimumSilenceMilliseconds;
    params.max_speech_duration_s = kMaximumSpeechSeconds;
    params.speech_pad_ms = kSpeechPaddingMilliseconds;
    VirevidVadSegments* segments = m_runtime.virevid_vad_segments_from_samples(
        context, params, samples.data(), static_cast<int>(samples.size()));
    // The context is freed on this path too, as the early return skips the release below.
    if (!segments) {
        m_runtime.virevid_vad_free(context);
        return SpeechVote::unavailable(u"virevid_vad_segments_from_samples failed"_s);
    }
    // The count has to be read before the segments are freed.
    const int regions = m_runtime.virevid_vad_segments_n_segments(segments);
    m_runtime.virevid_vad_free_segments(segments);
    m_runtime.virevid_vad_free(context);
    return regions == 0 ? SpeechVote::noSpeech() : SpeechVote::speech(regions);
}
