/*
 * Keeps what an audio strip shows in step with the playback values, audio file and width handed to
 * it. Playback changes all go through setPlayback, which signals a derived text or symbol only
 * when it differs. A new file goes from startLoading through the coroutine loadWaveform to
 * setWaveform, then layOutBars turns the levels into bar heights and countPlayedBars marks how
 * many are played. m_loadGeneration ties the two ends of a load together, so that a late result
 * cannot overwrite a newer file's state. The static functions at the end hold the arithmetic and
 * touch no members.
 */
#include "ui/players/WaveformPlayerViewModel.h"

#include "core/Error.h"
#include "core/Log.h"
#include "core/NextEventLoopTurn.h"
#include "library/record/NoteMediaReferences.h"
#include "text/TextCharacters.h"
#include "ui/design/WaveformShaping.h"
#include "ui/detail/TranscriptParagraphLabels.h"
#include "ui/players/WaveformPlayerViewTexts.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>

using namespace Qt::Literals::StringLiterals;

namespace {

// Smooths each level with its neighbours and lifts the quiet parts, so that
// speech reads as a shape rather than a few spikes over a flat line.
constexpr std::array<float, 3> kStripShapingKernel{1, 2, 1};
constexpr float kStripShapingPercentile = 0.98f;
constexpr float kStripShapingExponent = 0.75f;
constexpr float kStripShapingFloor = 0.04f;

// The span only borrows the levels, which is enough because the shaping is finished before this
// returns.
QList<float> stripWaveformLevels(const QVector<float>& levels) {
    const std::span<const float> read(levels.constData(), levels.size());
    const std::vector<float> shaped = shapeWaveformLevels(read, kStripShapingKernel, kStripShapingPercentile,
                                                          kStripShapingExponent, kStripShapingFloor);
    return QList<float>(shaped.cbegin(), shaped.cend());
}

} // namespace

// A file set before the first load resumes counts the generation up, so that first load ends
// without touching the state.
WaveformPlayerViewModel::WaveformPlayerViewModel(WaveformLoader loader, QObject* parent)
    : QObject(parent), m_loader(std::move(loader)) {
    // The strip starts loading as it first shows: without a file it settles
    // on the plain progress bar a turn later.
    startLoading();
}

WaveformPlayerViewModel::~WaveformPlayerViewModel() = default;

// --- What the page hands the strip ---------------------------------------------------------

void WaveformPlayerViewModel::setAudioURL(const QUrl& url) {
    // Setting the same URL again does nothing, so it does not retry a load that failed.
    if (url == m_audioURL)
        return;
    m_audioURL = url;
    Q_EMIT audioURLChanged();
    startLoading();
}

// Each of the four playback setters passes the other three values on unchanged, so that the
// comparing and signalling stay in one place.
void WaveformPlayerViewModel::setDuration(double seconds) {
    setPlayback(seconds, m_currentTime, m_isPlaying, m_isPaused);
}

void WaveformPlayerViewModel::setCurrentTime(double seconds) {
    setPlayback(m_duration, seconds, m_isPlaying, m_isPaused);
}

void WaveformPlayerViewModel::setPlaying(bool playing) {
    setPlayback(m_duration, m_currentTime, playing, m_isPaused);
}

void WaveformPlayerViewModel::setPaused(bool paused) {
    setPlayback(m_duration, m_currentTime, m_isPlaying, paused);
}

void WaveformPlayerViewModel::setPlayback(double duration, double currentTime, bool playing, bool paused) {
    if (duration == m_duration && currentTime == m_currentTime && playing == m_isPlaying && paused == m_isPaused)
        return;
    // Taken before the members change, because these are computed from them and could not be
    // compared afterwards.
    const bool showedPlay = showsPlay();
    const QString elapsedBefore = elapsedText();
    const QString durationBefore = durationText();
    m_duration = duration;
    m_currentTime = currentTime;
    m_isPlaying = playing;
    m_isPaused = paused;
    Q_EMIT playbackChanged();
    // Needs the new time and duration, as both make up the progress. It comes after
    // playbackChanged, so a slot on that signal still reads the previous played count.
    countPlayedBars();
    if (showsPlay() != showedPlay)
        Q_EMIT playPauseChanged();
    if (elapsedText() != elapsedBefore)
        Q_EMIT elapsedTextChanged();
    if (durationText() != durationBefore)
        Q_EMIT durationTextChanged();
}

void WaveformPlayerViewModel::setPlaybackSpeedLabel(const QString& label) {
    if (label == m_playbackSpeedLabel)
        return;
    m_playbackSpeedLabel = label;
    Q_EMIT speedChanged();
}

void WaveformPlayerViewModel::setWaveformSampleCount(int count) {
    if (count == m_waveformSampleCount)
        return;
    // Starts no load: a load reads the count when it calls the loader, so a later change shows
    // only in the placeholder until another load starts.
    m_waveformSampleCount = count;
    Q_EMIT sampleCountChanged();
}

void WaveformPlayerViewModel::setWaveformWidth(double width) {
    if (width == m_waveformWidth)
        return;
    // The levels stay as loaded; only their grouping into bars depends on the width, so resizing
    // reads no file.
    m_waveformWidth = width;
    layOutBars();
}

// --- What the strip shows ------------------------------------------------------------------

QString WaveformPlayerViewModel::playPauseSymbol() const {
    return showsPlay() ? u"play.fill"_s : u"pause.fill"_s;
}

QString WaveformPlayerViewModel::playPauseLabel() const {
    return showsPlay() ? WaveformPlayerViewTexts::kPlay.text() : WaveformPlayerViewTexts::kPause.text();
}

QString WaveformPlayerViewModel::elapsedText() const {
    return timestampLabel(m_currentTime);
}

// Fractions are cut off towards zero, so 59.9 gives 59; NaN and the infinities give 0.
int WaveformPlayerViewModel::elapsedSeconds() const {
    // Bounded so that the conversion stays defined for any time handed in.
    return std::isfinite(m_currentTime) ? static_cast<int>(std::clamp(m_currentTime, -2.0e9, 2.0e9)) : 0;
}

QString WaveformPlayerViewModel::durationText() const {
    return timestampLabel(m_duration);
}

// Takes the multiplication sign off before filling in the spoken text: "1.5×" becomes "1.5 times"
// in English.
QString WaveformPlayerViewModel::speedAccessibilityValue(const QString& speedLabel) {
    QString number = speedLabel;
    number.remove(QChar(0x00D7));
    return WaveformPlayerViewTexts::kPlaybackSpeedValue.text().arg(trimmedBlanks(number));
}

QString WaveformPlayerViewModel::skipBackwardLabel() {
    return WaveformPlayerViewTexts::kSkipBackward.text();
}

QString WaveformPlayerViewModel::skipForwardLabel() {
    return WaveformPlayerViewTexts::kSkipForward.text();
}

QString WaveformPlayerViewModel::playbackSpeedHelp() {
    return WaveformPlayerViewTexts::kPlaybackSpeed.text();
}

// The loading flag is asked first because the previous file's levels stay in m_waveformData while
// a new file is read.
WaveformPlayerViewModel::WaveformArea WaveformPlayerViewModel::waveformArea() const {
    if (m_isLoadingWaveform)
        return WaveformArea::Loading;
    return m_waveformData.isEmpty() ? WaveformArea::ProgressBar : WaveformArea::Waveform;
}

// --- Loading -------------------------------------------------------------------------------

void WaveformPlayerViewModel::startLoading() {
    // The coroutine is static and gets a QPointer, since it can outlive the strip; the pointer
    // turns null when the strip is destroyed. The task is dropped here, and the coroutine runs on
    // without it.
    loadWaveform(QPointer<WaveformPlayerViewModel>(this), ++m_loadGeneration);
}

// Each step that resumes looks again whether the strip is still there and
// still wants this load: a newer file owns the state once it has started.
QCoro::Task<> WaveformPlayerViewModel::loadWaveform(QPointer<WaveformPlayerViewModel> self, quint64 generation) {
    // Tests the pointer before the generation, so it can be called after the strip is gone. It has
    // to be asked again after every co_await, before self is used.
    const auto replaced = [&self, generation] { return !self || self->m_loadGeneration != generation; };
    try {
        // Puts off the work so that no loading signal is sent from inside the constructor or
        // setter that started it.
        co_await NextEventLoopTurn{};
        if (replaced())
            co_return;
        const QUrl url = self->m_audioURL;
        if (url.isEmpty()) {
            self->setWaveform({}, false);
            co_return;
        }
        self->setLoading(true);
        // The loader is the strip's; a copy outlives a strip that goes
        // while the file is read.
        const WaveformLoader loader = self->m_loader;
        QVector<float> levels;
        if (loader) {
            // Named, not temporaries of the co_await: GCC 12 destroys those
            // twice.
            const QString path = mediaPathOf(url);
            // The count is raised to at least 1, as the loader requires, whatever the view has
            // set.
            QCoro::Task<QVector<float>> reading = loader(path, std::max(1, self->m_waveformSampleCount));
            levels = co_await std::move(reading);
        }
        co_await NextEventLoopTurn{};
        // The URL is compared too, because setAudioURL stores it and signals before startLoading
        // raises the generation.
        if (replaced() || self->m_audioURL != url)
            co_return;
        self->setWaveform(stripWaveformLevels(levels), false);
    } catch (...) {
        // A failure ends like a file without levels, on the progress bar. It is logged even when
        // the load has been replaced, but then leaves the state alone.
        logLine(u"WaveformPlayerView: waveform not loaded error="_s + errorLogValue(std::current_exception()));
        if (!replaced())
            self->setWaveform({}, false);
    }
}

// Leaves levels and bars as they are. During the first load the flag is already true, so nothing
// is signalled.
void WaveformPlayerViewModel::setLoading(bool loading) {
    if (loading == m_isLoadingWaveform)
        return;
    m_isLoadingWaveform = loading;
    Q_EMIT waveformChanged();
}

void WaveformPlayerViewModel::setWaveform(QList<float> levels, bool loading) {
    if (levels == m_waveformData && loading == m_isLoadingWaveform)
        return;
    // Both members change before the one signal, so no listener sees the old levels as loaded. The
    // bars follow after it, with their own signal.
    m_waveformData = std::move(levels);
    m_isLoadingWaveform = loading;
    Q_EMIT waveformChanged();
    layOutBars();
}

// --- The bars ------------------------------------------------------------------------------

void WaveformPlayerViewModel::layOutBars() {
    // At width 100 there is room for (100 + 2) / (2 + 2) = 25 bars, so 120 levels are averaged
    // down to 25, each (100 - 48) / 25 = 2.08 wide.
    const QList<float> levels = resampleLevels(m_waveformData, barCount(m_waveformWidth, kBarSpacing, kMinBarWidth));
    QList<double> heights;
    heights.reserve(levels.size());
    for (const float level : levels)
        heights.append(barHeight(level, kBarMinHeight, kBarMaxHeight));
    // Uses the number of levels left, not the number that would fit: 10 levels at width 100 give
    // 10 bars of (100 - 18) / 10 = 8.2.
    const double width = barWidth(m_waveformWidth, kBarSpacing, kMinBarWidth, int(levels.size()));
    if (heights == m_barHeights && width == m_barWidth)
        return;
    m_barHeights = std::move(heights);
    m_barWidth = width;
    Q_EMIT barsChanged();
    // Must follow the storing of the heights, whose number it counts against.
    countPlayedBars();
}

void WaveformPlayerViewModel::countPlayedBars() {
    const int played = playedBarCountAt(progress());
    if (played == m_playedBarCount)
        return;
    m_playedBarCount = played;
    Q_EMIT playedBarCountChanged();
}

// n bars have n - 1 gaps, so adding one spacing to the width lets every bar count as bar plus gap.
// Width 0 gives 0.5 and so 1 bar. The finite check and the upper bound come before the cast, which
// is undefined for values an int cannot hold.
int WaveformPlayerViewModel::barCount(double width, double spacing, double minBarWidth) {
    const double count = (width + spacing) / (minBarWidth + spacing);
    if (!std::isfinite(count) || count < 1)
        return 1;
    return static_cast<int>(std::min(count, double(kMaxBarCount)));
}

// Each run ends where the next starts, so every level counts exactly once: 5 levels in 2 bars are
// split into 0 to 1 and 2 to 4. With no more levels than bars, or no positive bar count, the
// levels come back unchanged.
QList<float> WaveformPlayerViewModel::resampleLevels(const QList<float>& levels, int barCount) {
    const qsizetype n = levels.size();
    if (barCount <= 0 || barCount >= n)
        return levels;
    QList<float> bars;
    bars.reserve(barCount);
    for (qsizetype i = 0; i < barCount; ++i) {
        const qsizetype start = i * n / barCount;
        const qsizetype end = std::max(start + 1, (i + 1) * n / barCount);
        float sum = 0;
        for (qsizetype at = start; at < end; ++at)
            sum += levels.at(at);
        bars.append(sum / float(end - start));
    }
    return bars;
}

// The minimum wins over fitting, so bars can be wider together than the area; at width 0 a single
// bar is still minBarWidth wide.
double WaveformPlayerViewModel::barWidth(double width, double spacing, double minBarWidth, int barCount) {
    const int bars = std::max(barCount, 1);
    return std::max((width - spacing * (bars - 1)) / bars, minBarWidth);
}

// Thresholds run from 0 for the first bar to 1 for the last: 5 bars have 0, 0.25, 0.5, 0.75 and 1.
// The first bar therefore counts as played at progress 0, and none does at NaN.
bool WaveformPlayerViewModel::isBarPlayed(int index, int barsDrawn, double shownProgress) {
    return shownProgress >= double(index) / double(std::max(barsDrawn - 1, 1));
}

// The played bars come first (a bar's threshold grows with its index), so
// the first unplayed one is found by halving.
int WaveformPlayerViewModel::playedBarCount(int barsDrawn, double shownProgress) {
    int played = 0;
    int unplayed = std::max(barsDrawn, 0);
    // Bars below `played` are known to be played, those from `unplayed` on not. For 5 bars at 0.6,
    // bar 2 is played, then bars 4 and 3 are not, which gives 3.
    while (played < unplayed) {
        const int middle = played + (unplayed - played) / 2;
        if (isBarPlayed(middle, barsDrawn, shownProgress))
            played = middle + 1;
        else
            unplayed = middle;
    }
    return played;
}

// With 4 and 36, an amplitude of 0.5 gives 20. Negative amplitudes and NaN give the minimum, but
// amplitudes above 1 are not capped.
double WaveformPlayerViewModel::barHeight(double amplitude, double minHeight, double maxHeight) {
    return std::max(minHeight, minHeight + (maxHeight - minHeight) * amplitude);
}

double WaveformPlayerViewModel::clampedFraction(double x, double width) {
    // Written as a negation so that a NaN width is caught along with zero and negative ones.
    if (!(width > 0))
        return 0;
    const double fraction = x / width;
    // NaN is handled apart because std::clamp would pass it through.
    return std::isnan(fraction) ? 0 : std::clamp(fraction, 0.0, 1.0);
}

// --- The loading placeholder ---------------------------------------------------------------

int WaveformPlayerViewModel::placeholderBarCount(int sampleCount) {
    return std::clamp(sampleCount, 0, kPlaceholderMaxBars);
}

QList<double> WaveformPlayerViewModel::placeholderBarHeights() const {
    QList<double> heights;
    const int count = placeholderBarCount();
    heights.reserve(count);
    QRandomGenerator* random = QRandomGenerator::global();
    const double range = kPlaceholderMaxHeight - kPlaceholderMinHeight;
    for (int bar = 0; bar < count; ++bar)
        heights.append(kPlaceholderMinHeight + random->generateDouble() * range);
    return heights;
}
