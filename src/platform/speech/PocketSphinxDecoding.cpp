#include "platform/speech/PocketSphinxDecoding.h"

#include <pocketsphinx.h>

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kSampleRate = 16'000;
// About an eighth of a second, the step the library's own programs take:
// the decoder's voice-activity state and the partial hypothesis are looked
// at this often, and where an utterance ends depends on it.
constexpr std::size_t kPieceSamples = 2'048;

thread_local bool tMuted = false;

// Ends the decoder's utterance; one without speech quietly.
int endUtteranceOf(ps_decoder_t* decoder, bool heldSpeech) {
    tMuted = !heldSpeech;
    const int result = ps_end_utt(decoder);
    tMuted = false;
    return result;
}

SpeechAnalyzerError decodingError(const QString& step) {
    return SpeechAnalyzerError(SpeechAnalyzerError::Code::decodingFailed,
                               u"The speech decoder failed (%1)."_s.arg(step));
}

} // namespace

PocketSphinxDecoding::PocketSphinxDecoding(ps_decoder_s* decoder, Options options, Sink sink)
    : m_decoder(decoder), m_options(options), m_sink(std::move(sink)) {}

void PocketSphinxDecoding::begin() {
    m_frameRate = std::max(1, int(cmd_ln_int32_r(ps_get_config(m_decoder), "-frate")));
    // A reused decoder counts frames from here again.
    if (ps_start_stream(m_decoder) < 0)
        throw decodingError(u"start_stream"_s);
    if (ps_start_utt(m_decoder) < 0)
        throw decodingError(u"start_utt"_s);
    m_started = true;
}

// Whatever blocks the caller hands over, the decoder sees whole pieces: where
// an utterance ends, and so what it finds, must not depend on how the file
// reader or the recorder happened to cut the audio.
void PocketSphinxDecoding::feed(std::span<const qint16> samples) {
    if (!m_pending.empty()) {
        const std::size_t count = std::min(samples.size(), kPieceSamples - m_pending.size());
        const std::span<const qint16> head = samples.first(count);
        m_pending.insert(m_pending.end(), head.begin(), head.end());
        samples = samples.subspan(count);
        if (m_pending.size() < kPieceSamples)
            return;
        processPiece(m_pending);
        m_pending.clear();
    }
    while (samples.size() >= kPieceSamples) {
        processPiece(samples.first(kPieceSamples));
        samples = samples.subspan(kPieceSamples);
    }
    m_pending.assign(samples.begin(), samples.end());
}

void PocketSphinxDecoding::processPiece(std::span<const qint16> piece) {
    if (ps_process_raw(m_decoder, piece.data(), piece.size(), FALSE, FALSE) < 0)
        throw decodingError(u"process_raw"_s);
    const qint64 pieceStart = m_samplesFed;
    m_samplesFed += qint64(piece.size());
    const bool inSpeech = ps_get_in_speech(m_decoder) != 0;
    if (inSpeech && !m_inUtterance) {
        m_inUtterance = true;
        m_utteranceStartSample = pieceStart;
    }
    if (!m_inUtterance)
        return;
    if (m_options.volatileResults) {
        const QString partial = cleanedHypothesis(ps_get_hyp(m_decoder, nullptr));
        if (!partial.isEmpty() && partial != m_lastVolatile) {
            m_lastVolatile = partial;
            m_sink({partial, false, double(m_utteranceStartSample) / kSampleRate,
                    double(m_samplesFed - m_utteranceStartSample) / kSampleRate});
        }
    }
    const bool tooLong = double(m_samplesFed - m_utteranceStartSample) / kSampleRate >= m_options.maximumUtteranceSeconds;
    if (!inSpeech || tooLong) {
        endUtterance();
        if (ps_start_utt(m_decoder) < 0)
            throw decodingError(u"start_utt"_s);
        m_started = true;
    }
}

void PocketSphinxDecoding::endUtterance() {
    const bool heldSpeech = m_inUtterance;
    m_inUtterance = false;
    m_lastVolatile.clear();
    m_started = false;
    if (endUtteranceOf(m_decoder, heldSpeech) < 0)
        throw decodingError(u"end_utt"_s);
    // Without speech there is nothing to find, and asking for the words
    // only makes the library complain.
    if (!heldSpeech)
        return;
    QStringList words;
    int firstFrame = -1;
    int lastFrame = -1;
    for (ps_seg_t* segment = ps_seg_iter(m_decoder); segment; segment = ps_seg_next(segment)) {
        const QString word = cleanedWord(QString::fromUtf8(ps_seg_word(segment)));
        if (word.isEmpty())
            continue;
        int start = 0;
        int end = 0;
        ps_seg_frames(segment, &start, &end);
        if (firstFrame < 0)
            firstFrame = start;
        lastFrame = std::max(lastFrame, end);
        words.append(word);
    }
    if (words.isEmpty())
        return;
    // The voice-activity detector hands an utterance the frames it held
    // back before speech began, which can reach into the trailing frames of
    // the utterance before; finals follow each other in time.
    const double start = std::max(double(firstFrame) / m_frameRate, m_lastFinalEnd);
    const double end = std::max(double(lastFrame + 1) / m_frameRate, start);
    m_lastFinalEnd = end;
    m_sink({words.join(u' '), true, start, end - start});
}

void PocketSphinxDecoding::end() {
    if (!m_pending.empty()) {
        const std::vector<qint16> rest = std::move(m_pending);
        m_pending.clear();
        processPiece(rest);
    }
    if (m_started)
        endUtterance();
}

void PocketSphinxDecoding::abandon() {
    m_pending.clear();
    if (!m_started)
        return;
    m_started = false;
    endUtteranceOf(m_decoder, m_inUtterance);
    m_inUtterance = false;
}

bool pocketSphinxMessagesMuted() {
    return tMuted;
}

QString PocketSphinxDecoding::cleanedWord(QStringView word) {
    if (word.isEmpty() || word.startsWith(u'<') || word.startsWith(u'[') || word.startsWith(u'+'))
        return {};
    // Pronunciation variants are "word(2)".
    if (word.endsWith(u')')) {
        const qsizetype open = word.lastIndexOf(u'(');
        if (open > 0) {
            const QStringView digits = word.sliced(open + 1, word.size() - open - 2);
            if (!digits.isEmpty() && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); }))
                word = word.first(open);
        }
    }
    return word.toString();
}

QString PocketSphinxDecoding::cleanedHypothesis(const char* hypothesis) {
    if (!hypothesis)
        return {};
    QStringList words;
    for (const QString& word : QString::fromUtf8(hypothesis).split(u' ', Qt::SkipEmptyParts)) {
        const QString cleaned = cleanedWord(word);
        if (!cleaned.isEmpty())
            words.append(cleaned);
    }
    return words.join(u' ');
}

std::vector<qint16> pcm16FromFloat(std::span<const float> samples) {
    std::vector<qint16> pcm(samples.size());
    std::transform(samples.begin(), samples.end(), pcm.begin(), [](float sample) -> qint16 {
        if (!std::isfinite(sample))
            return 0;
        return qint16(std::lround(std::clamp(double(sample) * 32'768.0, -32'768.0, 32'767.0)));
    });
    return pcm;
}
