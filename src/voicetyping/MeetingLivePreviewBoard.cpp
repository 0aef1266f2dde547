/*
 * Keeps the text of a two-sided meeting preview as finished rows plus, for each stream, open ink
 * and a gray provisional text. setGray replaces the gray text; commitTail and promoteGray turn
 * text into ink through commitText, and flushOpen turns ink into rows through appendRow. Gaps
 * record stretches without text: closeGap may leave an ellipsis in the ink, and placeWindowText
 * can later add a row for such a stretch. Both streams share the row list, so words committed on
 * one side first flush the other. tailLines and allLines build the displayed lines without
 * changing state.
 */
#include "voicetyping/MeetingLivePreviewBoard.h"

#include "core/GraphemeClusters.h"
#include "text/TextCharacters.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QChar kBoardEllipsis = u'\u2026';
// Stands for no end or no start: a gap still open counts as wholly uncovered, and a tail line
// without a start sorts last.
constexpr double kBoardUnboundedSeconds = std::numeric_limits<double>::max();
// Ink longer than the hard limit becomes a row whatever it ends with; ink
// longer than the sentence limit, at the end of a sentence.
constexpr qsizetype kBoardInkHardLimit = 599;
constexpr qsizetype kBoardInkSentenceLimit = 219;
constexpr qsizetype kBoardShownGrayCharacters = 400;
// A gap at least this long without window text gets an ellipsis.
constexpr double kBoardMarkedGapSeconds = 1.0;
// Slack between a window's bounds and the gap it is placed into.
constexpr double kBoardWindowSlackSeconds = 0.5;

// The order matters: commitAllGray goes through it, and tailLines keeps it between tracks that
// start at the same time.
constexpr std::array<MeetingAudioStream, 2> kBoardStreams {MeetingAudioStream::system,
                                                           MeetingAudioStream::microphone};

qsizetype boardCharacterCount(const QString& text) {
    return graphemeClusterBoundaries(text).size() - 1;
}

// Text shows something once its ellipsis markers and outer whitespace are
// gone.
bool isVisibleBoardText(const QString& text) {
    if (text.isEmpty())
        return false;
    QString withoutMarkers = text;
    withoutMarkers.remove(kBoardEllipsis);
    return !trimmedWhitespace(withoutMarkers).isEmpty();
}

bool endsWithBoardEllipsis(const QString& text) {
    return lastUserPerceivedCharacter(text) == QStringView(&kBoardEllipsis, 1);
}

bool endsBoardSentence(const QString& text) {
    const QStringView last = lastUserPerceivedCharacter(text);
    // Only a last character of exactly one code unit is looked up, which also keeps front() off an
    // empty text.
    return last.size() == 1 && QStringView(u".!?\u3002\uFF01\uFF1F\u2026").contains(last.front());
}

double boardGapUncoveredSeconds(const MeetingLivePreviewBoard::Gap& gap) {
    if (!gap.end)
        return kBoardUnboundedSeconds;
    // Counts only what lies after the latest window end. A gap from 10 to 20 with a window up to
    // 15 leaves 5 s; a hole before the first window is not counted here, as placeWindowText marks
    // it.
    double coveredUpTo = gap.start;
    for (const auto& [from, to] : gap.shownWindows)
        coveredUpTo = std::max(coveredUpTo, to);
    return std::max(*gap.end - coveredUpTo, 0.0);
}

bool anyBoardInkVisible(const MeetingLivePreviewBoard& board) {
    return std::any_of(kBoardStreams.begin(), kBoardStreams.end(),
                       [&board](MeetingAudioStream stream) { return isVisibleBoardText(board.openText(stream)); });
}

} // namespace

MeetingLivePreviewBoard::MeetingLivePreviewBoard(bool labelsSpeakers) : m_labelsSpeakers(labelsSpeakers) {}

QString MeetingLivePreviewBoard::cleanPreviewText(const QString& text) {
    return trimmedWhitespace(nonEmptyTrimmedLines(text).join(u' ')).toString();
}

QString MeetingLivePreviewBoard::previewTimeLabel(double seconds) {
    // NaN and negative times read as 0; absurdly large ones are clamped so
    // the conversion stays defined.
    constexpr double kLargestLabelled = 1e15;
    const qint64 whole = seconds > 0 ? static_cast<qint64>(std::min(seconds, kLargestLabelled)) : 0;
    const qint64 hours = whole / 3600;
    const qint64 minutes = (whole % 3600) / 60;
    const qint64 secs = whole % 60;
    // The fraction is cut off, and hours appear, unpadded, only from 3,600 s on: 75.9 gives 01:15
    // and 3,675 gives 1:01:15.
    if (whole < 3600)
        return u"%1:%2"_s.arg(minutes, 2, 10, QChar(u'0')).arg(secs, 2, 10, QChar(u'0'));
    return u"%1:%2:%3"_s.arg(hours).arg(minutes, 2, 10, QChar(u'0')).arg(secs, 2, 10, QChar(u'0'));
}

void MeetingLivePreviewBoard::setGray(const QString& text, MeetingAudioStream stream, double start) {
    TrackState& state = track(stream);
    state.gray = cleanPreviewText(text);
    state.grayStart = state.gray.isEmpty() ? std::nullopt : std::optional<double>(start);
}

void MeetingLivePreviewBoard::commitTail(const QString& text, MeetingAudioStream stream, double start) {
    TrackState& state = track(stream);
    state.gray.clear();
    state.grayStart.reset();
    const QString cleaned = cleanPreviewText(text);
    if (!cleaned.isEmpty())
        commitText(cleaned, stream, start);
}

int MeetingLivePreviewBoard::promoteGray(MeetingAudioStream stream) {
    const TrackState& state = track(stream);
    if (state.gray.isEmpty())
        return 0;
    // A copy, because commitTail clears the track's gray before it reads the text it was given by
    // reference.
    const QString gray = state.gray;
    const double start = state.grayStart.value_or(state.openStart.value_or(0.0));
    const int length = static_cast<int>(boardCharacterCount(gray));
    commitTail(gray, stream, start);
    return length;
}

void MeetingLivePreviewBoard::commitText(const QString& text, MeetingAudioStream stream, double start) {
    // Text made of markers alone, on a track that has shown no words yet, waits in its ink and
    // does not push the other side's ink into a row.
    const bool visible = isVisibleBoardText(text);
    if (visible || track(stream).hasShownWords) {
        // The other side's ink becomes a row first, so rows stay in the
        // order people spoke.
        for (const MeetingAudioStream other : kBoardStreams) {
            if (other != stream)
                flushOpen(other);
        }
    }

    TrackState& state = track(stream);
    if (visible)
        state.hasShownWords = true;
    if (!state.openText.isEmpty()) {
        state.openText += u' ';
        state.openText += text;
    } else {
        state.openText = text;
        state.openStart = start;
    }

    // A character is at least one code unit, so short ink needs no count.
    if (state.openText.size() <= kBoardInkSentenceLimit)
        return;
    // 220 characters ending in a full stop become a row now; 220 ending in a letter wait for a
    // sentence end or for 600. The ellipsis counts as a sentence end, so a gap marker can also
    // close long ink.
    const qsizetype length = boardCharacterCount(state.openText);
    if (length > kBoardInkHardLimit || (length > kBoardInkSentenceLimit && endsBoardSentence(state.openText)))
        flushOpen(stream);
}

void MeetingLivePreviewBoard::flushOpen(MeetingAudioStream stream) {
    TrackState& state = track(stream);
    if (state.openText.isEmpty() || (!state.hasShownWords && !isVisibleBoardText(state.openText)))
        return;
    const QString ink = std::exchange(state.openText, QString());
    const double inkStart = state.openStart.value_or(0.0);
    state.openStart.reset();
    appendRow(ink, stream, Origin::preview, inkStart);
}

void MeetingLivePreviewBoard::appendRow(const QString& text, MeetingAudioStream stream, Origin origin, double start) {
    // Worked out before the row is added, as it compares with the newest row: with labels on, the
    // first row and each change of stream get one.
    const bool showsSpeaker = m_labelsSpeakers && (m_rows.empty() || m_rows.back().stream != stream);
    m_rows.push_back(Row {m_nextRowID, QUuid::createUuid(), stream, start, text, origin, showsSpeaker});
    ++m_nextRowID;
    // Old rows leave from the front while m_nextRowID runs on, so a row's ID is not its index;
    // m_droppedRowCount adds up how many have gone.
    if (m_rows.size() > static_cast<std::size_t>(kMaxRows)) {
        const auto excess = static_cast<std::ptrdiff_t>(m_rows.size()) - kMaxRows;
        m_rows.erase(m_rows.begin(), m_rows.begin() + excess);
        m_droppedRowCount += excess;
    }
    ++m_rowsVersion;
}

void MeetingLivePreviewBoard::placeGapMarker(MeetingAudioStream stream, double time, bool useGapStart) {
    // Nothing shown yet, so there is nothing a marker would interrupt.
    if (m_rows.empty() && !anyBoardInkVisible(*this))
        return;

    // Avoids two markers in succession: a trailing ellipsis in the ink, or in this stream's newest
    // row when there is no ink, already stands for the break. Rows of the other stream in between
    // do not matter.
    TrackState& state = track(stream);
    if (endsWithBoardEllipsis(state.openText))
        return;
    if (state.openText.isEmpty()) {
        const auto newestOwnRow = std::find_if(m_rows.rbegin(), m_rows.rend(),
                                               [stream](const Row& row) { return row.stream == stream; });
        if (newestOwnRow != m_rows.rend() && endsWithBoardEllipsis(newestOwnRow->text))
            return;
    }

    if (!state.gaps.empty())
        state.gaps.back().markerPlaced = true;
    const double at = useGapStart ? (state.gaps.empty() ? 0.0 : state.gaps.back().start) : time;
    commitText(QString(kBoardEllipsis), stream, at);
}

void MeetingLivePreviewBoard::openGap(MeetingAudioStream stream, double at) {
    TrackState& state = track(stream);
    // A track has at most one open gap, its newest; a second call while it is open keeps the
    // earlier start.
    if (!state.gaps.empty() && !state.gaps.back().end)
        return;
    state.gaps.push_back(Gap {std::max(at, 0.0), std::nullopt, {}, false});
    if (state.gaps.size() > static_cast<std::size_t>(kMaxGapsPerTrack))
        state.gaps.erase(state.gaps.begin(),
                         state.gaps.begin() + (static_cast<std::ptrdiff_t>(state.gaps.size()) - kMaxGapsPerTrack));
}

void MeetingLivePreviewBoard::closeGap(MeetingAudioStream stream, double at) {
    TrackState& state = track(stream);
    if (state.gaps.empty() || state.gaps.back().end)
        return;
    Gap& gap = state.gaps.back();
    // The end must be set first, since a gap without one counts as unbounded. For a gap from 10 to
    // 20, windows up to 18 leave 2 s and call for a marker; up to 19.5 they leave 0.5 s and do
    // not.
    gap.end = std::max(at, gap.start);
    if (boardGapUncoveredSeconds(gap) >= kBoardMarkedGapSeconds)
        placeGapMarker(stream, 0.0, true);
}

void MeetingLivePreviewBoard::markDropped(MeetingAudioStream stream, double from, double to) {
    if (!(from < to))
        return;
    const TrackState& state = track(stream);
    // Audio dropped inside an open gap is already shown as missing.
    if (!state.gaps.empty() && !state.gaps.back().end)
        return;
    // Opened and closed at once: a drop under 1 s gets no marker but still leaves a gap that
    // window text can fill.
    openGap(stream, from);
    closeGap(stream, to);
}

bool MeetingLivePreviewBoard::placeWindowText(MeetingAudioStream stream, const QString& text, double start,
                                              double end) {
    const QString cleaned = cleanPreviewText(text);
    if (cleaned.isEmpty())
        return false;

    TrackState& state = track(stream);
    // With 0.5 s of slack, a gap from 10 to 20 takes a window from 9.6 to 20.4 but not one
    // starting at 9.4. An open gap sets no limit on the end, and the search begins with the newest
    // gap.
    const auto fits = [start, end](const Gap& gap) {
        return gap.start <= start + kBoardWindowSlackSeconds && (!gap.end || end - kBoardWindowSlackSeconds <= *gap.end);
    };
    const auto found = std::find_if(state.gaps.rbegin(), state.gaps.rend(), fits);
    if (found == state.gaps.rend())
        return false;
    Gap& gap = *found;

    // A window well into a gap that follows shown text leaves the gap's
    // beginning unaccounted for: say so.
    const QString prefix = gap.shownWindows.empty() && start - gap.start >= 1.0 && (!m_rows.empty() || anyBoardInkVisible(*this))
                               ? u"\u2026 "_s
                               : QString();

    // The prefix is settled before this line because it depends on no window having been shown
    // yet. With a gap from 10, a first window at 11.5 gets the ellipsis and one at 10.6 does not.
    gap.shownWindows.emplace_back(std::min(start, end), std::max(start, end));
    gap.markerPlaced = gap.markerPlaced || !prefix.isEmpty();

    // The track's earlier ink becomes a row first, so the window text lands below it.
    flushOpen(stream);
    // Markers alone before the first words of the track are not kept.
    if (!state.hasShownWords && !isVisibleBoardText(state.openText)) {
        state.openText.clear();
        state.openStart.reset();
    }
    // Set only after the check above, which needs to know whether words came before this window.
    state.hasShownWords = true;
    appendRow(prefix + cleaned, stream, Origin::window, start);
    return true;
}

// System comes first; visible microphone text then turns the system ink into a row, while the
// microphone's own ink may stay open.
void MeetingLivePreviewBoard::commitAllGray() {
    for (const MeetingAudioStream stream : kBoardStreams)
        promoteGray(stream);
}

std::vector<MeetingLivePreviewBoard::TailLine> MeetingLivePreviewBoard::tailLines() const {
    struct Open {
        MeetingAudioStream stream;
        double key;
    };
    std::vector<Open> open;
    for (const MeetingAudioStream stream : kBoardStreams) {
        const TrackState& state = track(stream);
        if (state.openText.isEmpty() && state.gray.isEmpty())
            continue;
        open.push_back(Open {stream, state.openStart.value_or(state.grayStart.value_or(kBoardUnboundedSeconds))});
    }
    std::stable_sort(open.begin(), open.end(), [](const Open& a, const Open& b) { return a.key < b.key; });

    std::optional<MeetingAudioStream> previous;
    if (!m_rows.empty())
        previous = m_rows.back().stream;
    std::vector<TailLine> lines;
    for (const Open& entry : open) {
        const TrackState& state = track(entry.stream);
        QString gray = state.gray;
        const QList<qsizetype> boundaries = graphemeClusterBoundaries(gray);
        // Only the display is shortened; promoteGray still commits all of it. Of 450 characters
        // the last 400 remain, less whatever comes before the first space; text without a space
        // keeps all 400.
        if (boundaries.size() - 1 > kBoardShownGrayCharacters) {
            // Shown from a word start.
            gray = gray.sliced(boundaries[boundaries.size() - 1 - kBoardShownGrayCharacters]);
            const qsizetype space = gray.indexOf(u' ');
            if (space >= 0)
                gray = gray.sliced(space + 1);
        }
        const bool shown = !gray.isEmpty() || isVisibleBoardText(state.openText)
                           || (!state.openText.isEmpty() && state.hasShownWords);
        if (!shown)
            continue;
        const bool showsSpeaker = m_labelsSpeakers && (!previous || *previous != entry.stream);
        // Set only for lines that are shown, so a skipped track cannot affect the next label.
        previous = entry.stream;
        lines.push_back(TailLine {entry.stream, entry.key == kBoardUnboundedSeconds ? 0.0 : entry.key, state.openText,
                                  gray, showsSpeaker});
    }
    return lines;
}

std::vector<MeetingLivePreviewBoard::Line> MeetingLivePreviewBoard::allLines() const {
    std::vector<Line> lines;
    lines.reserve(m_rows.size() + 2);
    for (const Row& row : m_rows)
        lines.push_back(Line {row.stream, row.start, row.text});
    for (const TailLine& tail : tailLines()) {
        QStringList parts;
        if (!tail.ink.isEmpty())
            parts.append(tail.ink);
        if (!tail.gray.isEmpty())
            parts.append(tail.gray);
        lines.push_back(Line {tail.stream, tail.start, parts.join(u' ')});
    }
    return lines;
}

// A reference into the track, not a copy: later commits and flushes change what it reads.
const QString& MeetingLivePreviewBoard::openText(MeetingAudioStream stream) const {
    return track(stream).openText;
}

std::optional<double> MeetingLivePreviewBoard::openStart(MeetingAudioStream stream) const {
    return track(stream).openStart;
}

const QString& MeetingLivePreviewBoard::grayText(MeetingAudioStream stream) const {
    return track(stream).gray;
}

std::optional<double> MeetingLivePreviewBoard::grayStart(MeetingAudioStream stream) const {
    return track(stream).grayStart;
}

const std::vector<MeetingLivePreviewBoard::Gap>& MeetingLivePreviewBoard::gaps(MeetingAudioStream stream) const {
    return track(stream).gaps;
}

bool MeetingLivePreviewBoard::hasShownWords(MeetingAudioStream stream) const {
    return track(stream).hasShownWords;
}

MeetingLivePreviewBoard::TrackState& MeetingLivePreviewBoard::track(MeetingAudioStream stream) {
    return stream == MeetingAudioStream::system ? m_system : m_microphone;
}

const MeetingLivePreviewBoard::TrackState& MeetingLivePreviewBoard::track(MeetingAudioStream stream) const {
    return stream == MeetingAudioStream::system ? m_system : m_microphone;
}
