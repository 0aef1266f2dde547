// The token merge across the overlap of consecutive windows.
#include "recognition/parakeet/chunks/ChunkProcessor.h"

#include <QChar>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// Every token counts as one frame long here, whatever its decoded duration.
constexpr double kFrameSeconds = 0.08;

// `timestamp` counts frames, so 25 becomes 2.0 s.
double startOf(const TokenEntry& token) {
    return static_cast<double>(token.timestamp) * kFrameSeconds;
}

double endOf(const TokenEntry& token) {
    return startOf(token) + kFrameSeconds;
}

// Without a set no token is a boundary, so callers that search forward for one test `boundaryIds`
// first.
bool isBoundary(const std::optional<BoundaryTokenIds>& boundaryIds, qint64 token) {
    return boundaryIds && boundaryIds->contains(token);
}

// Keeps the position in the full list, so a match found inside the overlap can be traced back to
// it.
IndexedToken indexed(const std::vector<TokenEntry>& tokens, size_t index) {
    const TokenEntry& token = tokens[index];
    return {static_cast<qint64>(index), token, startOf(token), endOf(token)};
}

// An empty or reversed range appends nothing. `tokens` must not be `out` itself, as the insert may
// move its storage.
template <typename Range>
void append(std::vector<TokenEntry>& out, const Range& tokens, size_t from, size_t to) {
    if (from < to)
        out.insert(out.end(), tokens.begin() + static_cast<std::ptrdiff_t>(from),
                   tokens.begin() + static_cast<std::ptrdiff_t>(to));
}

void stitchInPlace(const std::vector<std::pair<size_t, size_t>>& pairs, const std::vector<IndexedToken>& leftOverlap,
                   const std::vector<IndexedToken>& rightOverlap, std::vector<TokenEntry>& left,
                   const std::vector<TokenEntry>& right, const std::optional<BoundaryTokenIds>& boundaryIds);

// Answers `tokens.size()` when no boundary follows: a left list cut there loses nothing, a right
// list read from there adds nothing.
size_t firstBoundaryFrom(const std::vector<TokenEntry>& tokens, size_t from,
                         const std::optional<BoundaryTokenIds>& boundaryIds) {
    while (from < tokens.size() && !isBoundary(boundaryIds, tokens[from].token))
        ++from;
    return from;
}

} // namespace

// An empty vocabulary gives no set at all, which turns word alignment off in the merge; an empty
// set would leave it on and find no boundary.
std::optional<BoundaryTokenIds> ChunkProcessor::boundaryTokenIds(const ParakeetVocabulary& vocabulary) {
    if (vocabulary.isEmpty())
        return std::nullopt;
    BoundaryTokenIds ids;
    for (auto it = vocabulary.cbegin(); it != vocabulary.cend(); ++it) {
        const QString& piece = it.value();
        if (piece.isEmpty())
            continue;
        if (piece.startsWith(u'\u2581') || piece.startsWith(u' ') || !containsWordCharacter(piece))
            ids.insert(it.key());
    }
    return ids;
}

bool ChunkProcessor::containsWordCharacter(QStringView text) {
    // Whole code points are needed: half of a surrogate pair is in none of the categories below,
    // so an emoji would pass for a word character.
    const QList<uint> scalars = text.toUcs4();
    for (const uint scalar : scalars) {
        switch (QChar::category(static_cast<char32_t>(scalar))) {
        case QChar::Punctuation_Connector:
        case QChar::Punctuation_Dash:
        case QChar::Punctuation_Open:
        case QChar::Punctuation_Close:
        case QChar::Punctuation_InitialQuote:
        case QChar::Punctuation_FinalQuote:
        case QChar::Punctuation_Other:
        case QChar::Symbol_Math:
        case QChar::Symbol_Currency:
        case QChar::Symbol_Modifier:
        case QChar::Symbol_Other:
            break;
        default:
            // Letters and digits end up here, but so do marks, spaces and control characters.
            return true;
        }
    }
    return false;
}

bool ChunkProcessor::tokensMatch(const IndexedToken& a, const IndexedToken& b, double tolerance) {
    return a.token.token == b.token.token && std::abs(a.start - b.start) < tolerance;
}

namespace {

// Merges `right` onto `left` in place and answers how many of left's first
// tokens were kept as they were. With `prefixMaxima` (the largest timestamp
// of left[0 ... i] at i), the search for left's overlap stops where no
// earlier token can reach it; the result is the same.
size_t mergeInPlace(double overlapSeconds, std::vector<TokenEntry>& left, const std::vector<TokenEntry>& right,
                    const std::optional<BoundaryTokenIds>& boundaryIds, const std::vector<qint64>* prefixMaxima) {
    // Nothing of the old list remains, so 0 makes the caller rebuild its maxima from the start.
    if (left.empty()) {
        left = right;
        return 0;
    }
    if (right.empty())
        return left.size();
    const double leftEnd = endOf(left.back());
    const double rightStart = startOf(right.front());
    // Compared in whole frames: a right window that starts in the frame after
    // the left one's last token does not overlap it, whatever the rounding of
    // the two products.
    if (left.back().timestamp + 1 <= right.front().timestamp) {
        const size_t kept = left.size();
        append(left, right, 0, right.size());
        return kept;
    }

    // Both sides are widened by the overlap. If left ends at 15.04 s and right starts at 12.0 s,
    // left tokens ending after 10.0 s and right tokens starting before 17.04 s take part.
    const double o = overlapSeconds;
    std::vector<IndexedToken> leftOverlap;
    if (prefixMaxima) {
        // A token's end grows with its timestamp, so once the largest
        // timestamp up to i ends before the threshold, nothing earlier counts.
        for (size_t i = left.size(); i-- > 0;) {
            if (!(static_cast<double>((*prefixMaxima)[i]) * kFrameSeconds + kFrameSeconds > rightStart - o))
                break;
            // The maximum may belong to an earlier token, so each token's own end is still tested.
            if (endOf(left[i]) > rightStart - o)
                leftOverlap.push_back(indexed(left, i));
        }
        // Collected from the back; the matching below needs list order.
        std::reverse(leftOverlap.begin(), leftOverlap.end());
    } else {
        for (size_t i = 0; i < left.size(); ++i) {
            if (endOf(left[i]) > rightStart - o)
                leftOverlap.push_back(indexed(left, i));
        }
    }
    std::vector<IndexedToken> rightOverlap;
    for (size_t i = 0; i < right.size(); ++i) {
        if (startOf(right[i]) < leftEnd + o)
            rightOverlap.push_back(indexed(right, i));
    }

    // One token on either side is too little to align on, so that case goes to the midpoint cut.
    if (leftOverlap.size() > 1 && rightOverlap.size() > 1) {
        const double tolerance = o * 0.5;
        size_t bestLeft = 0;
        size_t bestRight = 0;
        size_t bestLength = 0;
        // Tries every pair of starting points for the longest unbroken run of matching tokens.
        // Only a longer run replaces the best, so the earliest of equal runs wins.
        for (size_t i = 0; i < leftOverlap.size(); ++i) {
            for (size_t k = 0; k < rightOverlap.size(); ++k) {
                size_t n = 0;
                while (i + n < leftOverlap.size() && k + n < rightOverlap.size() &&
                       ChunkProcessor::tokensMatch(leftOverlap[i + n], rightOverlap[k + n], tolerance))
                    ++n;
                if (n > bestLength) {
                    bestLeft = i;
                    bestRight = k;
                    bestLength = n;
                }
            }
        }
        // Three left tokens need a run of 1, four need 2 and nine need 4. The minimum is never 0,
        // so an accepted run always yields pairs.
        const size_t needed = leftOverlap.size() < 4 ? 1 : leftOverlap.size() / 2;
        std::vector<std::pair<size_t, size_t>> pairs;
        if (bestLength >= needed) {
            for (size_t n = 0; n < bestLength; ++n)
                pairs.emplace_back(bestLeft + n, bestRight + n);
        } else {
            // The run is too short to rely on alone; a subsequence may skip tokens that only one
            // window heard.
            pairs = ChunkProcessor::longestCommonTokenSubsequence(leftOverlap, rightOverlap, tolerance);
        }
        if (!pairs.empty()) {
            const size_t kept = static_cast<size_t>(leftOverlap[pairs.front().first].index);
            stitchInPlace(pairs, leftOverlap, rightOverlap, left, right, boundaryIds);
            return kept;
        }
    }

    // No agreement: cut halfway through the overlap, moved forward to word starts.
    const double cut = (leftEnd + rightStart) / 2;
    const auto reachesCut = [cut](const TokenEntry& token) { return startOf(token) >= cut; };
    size_t k = static_cast<size_t>(std::find_if(left.begin(), left.end(), reachesCut) - left.begin());
    size_t w = static_cast<size_t>(std::find_if(right.begin(), right.end(), reachesCut) - right.begin());
    // Both cuts move forward, so left finishes the word it is in and right skips its remainder.
    // Moving only one could double or lose word pieces. A `k` of 0 stays, dropping left
    // altogether.
    if (boundaryIds) {
        if (k > 0 && k < left.size())
            k = firstBoundaryFrom(left, k, boundaryIds);
        if (w < right.size())
            w = firstBoundaryFrom(right, w, boundaryIds);
    }
    left.resize(k);
    append(left, right, w, right.size());
    return k;
}

// Entries below `kept` are reused without looking at their tokens; the rest are computed anew.
// Timestamps 5, 9, 7 give maxima 5, 9, 9.
void extendPrefixMaxima(const std::vector<TokenEntry>& tokens, size_t kept, std::vector<qint64>& maxima) {
    maxima.resize(std::min(kept, maxima.size()));
    for (size_t i = maxima.size(); i < tokens.size(); ++i)
        maxima.push_back(i == 0 ? tokens[i].timestamp : std::max(maxima[i - 1], tokens[i].timestamp));
}

} // namespace

// Passes no maxima, so the whole of `left` is scanned for the overlap.
std::vector<TokenEntry> ChunkProcessor::mergeTokenWindows(std::vector<TokenEntry> left,
                                                          const std::vector<TokenEntry>& right,
                                                          const std::optional<BoundaryTokenIds>& boundaryIds) const {
    mergeInPlace(overlapSeconds, left, right, boundaryIds, nullptr);
    return left;
}

std::vector<TokenEntry> ChunkProcessor::mergeAllTokenWindows(std::vector<std::vector<TokenEntry>> lists,
                                                             const std::optional<BoundaryTokenIds>& boundaryIds) const {
    if (lists.empty())
        return {};
    std::vector<TokenEntry> merged = std::move(lists.front());
    std::vector<qint64> maxima;
    extendPrefixMaxima(merged, 0, maxima);
    // Order matters: each list is merged as the right-hand neighbour of everything before it. The
    // maxima are brought up to date after each merge because the next one reads them at positions
    // in `merged`.
    for (size_t i = 1; i < lists.size(); ++i) {
        const size_t kept = mergeInPlace(overlapSeconds, merged, lists[i], boundaryIds, &maxima);
        extendPrefixMaxima(merged, kept, maxima);
    }
    return merged;
}

// Fills a length table, then walks it back from the far corner to recover the pairs. For left A B
// C D and right A C D, all close in time, it gives (0,0), (2,1), (3,2). Time and memory grow with
// the product of the two overlap sizes.
std::vector<std::pair<size_t, size_t>>
ChunkProcessor::longestCommonTokenSubsequence(const std::vector<IndexedToken>& leftOverlap,
                                              const std::vector<IndexedToken>& rightOverlap, double tolerance) {
    const size_t n = leftOverlap.size();
    const size_t m = rightOverlap.size();
    // Row 0 and column 0 stand for an empty prefix and stay 0, which is why tokens are read at `i
    // - 1` and `j - 1`.
    std::vector<size_t> table((n + 1) * (m + 1), 0);
    const auto at = [m, &table](size_t i, size_t j) -> size_t& { return table[i * (m + 1) + j]; };
    for (size_t i = 1; i <= n; ++i) {
        for (size_t j = 1; j <= m; ++j) {
            at(i, j) = tokensMatch(leftOverlap[i - 1], rightOverlap[j - 1], tolerance)
                           ? at(i - 1, j - 1) + 1
                           : std::max(at(i - 1, j), at(i, j - 1));
        }
    }
    std::vector<std::pair<size_t, size_t>> pairs;
    size_t i = n;
    size_t j = m;
    while (i > 0 && j > 0) {
        if (tokensMatch(leftOverlap[i - 1], rightOverlap[j - 1], tolerance)) {
            pairs.emplace_back(i - 1, j - 1);
            --i;
            --j;
        } else if (at(i, j - 1) < at(i - 1, j)) {
            --i;
        } else {
            // A tie also comes here, so the right token is skipped first.
            --j;
        }
    }
    // The walk finds the last pair first; stitching needs rising indices, since it subtracts
    // neighbouring ones as unsigned numbers.
    std::reverse(pairs.begin(), pairs.end());
    return pairs;
}

namespace {

// Stitches onto `left` itself; only its part from the first agreed token on
// is set aside, so a long merged run is not copied.
void stitchInPlace(const std::vector<std::pair<size_t, size_t>>& pairs, const std::vector<IndexedToken>& leftOverlap,
                   const std::vector<IndexedToken>& rightOverlap, std::vector<TokenEntry>& left,
                   const std::vector<TokenEntry>& right, const std::optional<BoundaryTokenIds>& boundaryIds) {
    // Overlap positions become positions in the full lists. `pairs` must not be empty, as its
    // first and last entries are read below.
    std::vector<size_t> leftIndices;
    std::vector<size_t> rightIndices;
    leftIndices.reserve(pairs.size());
    rightIndices.reserve(pairs.size());
    for (const auto& [l, r] : pairs) {
        leftIndices.push_back(static_cast<size_t>(leftOverlap[l].index));
        rightIndices.push_back(static_cast<size_t>(rightOverlap[r].index));
    }
    const size_t first = leftIndices.front();
    // Must be copied before the resize below, which removes these tokens from `left`.
    const std::vector<TokenEntry> leftTail(left.begin() + static_cast<std::ptrdiff_t>(first), left.end());
    const auto leftAt = [&leftTail, first](size_t index) -> const TokenEntry& { return leftTail[index - first]; };
    std::vector<TokenEntry>& out = left;
    out.resize(first);

    for (size_t i = 0; i < pairs.size(); ++i) {
        // An agreed token is taken from the left window and so keeps the left timestamp.
        out.push_back(leftAt(leftIndices[i]));
        if (i + 1 < pairs.size()) {
            const size_t leftGap = leftIndices[i + 1] - leftIndices[i] - 1;
            const size_t rightGap = rightIndices[i + 1] - rightIndices[i] - 1;
            // Between two agreed tokens the window that heard more wins, and a tie goes to left.
            // For left indices 10 and 12 and right indices 3 and 6, the gaps are 1 and 2, so
            // right's tokens 4 and 5 are used.
            if (rightGap > leftGap)
                append(out, right, rightIndices[i] + 1, rightIndices[i + 1]);
            else
                append(out, leftTail, leftIndices[i] + 1 - first, leftIndices[i + 1] - first);
        }
    }

    const size_t lastLeft = leftIndices.back();
    const size_t lastRight = rightIndices.back();
    const size_t a = lastRight + 1;
    // Right ends with the agreement. Left tokens after the last agreed one are not added back.
    if (a >= right.size())
        return;
    // The next right token starts a word, or word starts are unknown, so right can simply continue
    // from here.
    if (!boundaryIds || isBoundary(boundaryIds, right[a].token)) {
        append(out, right, a, right.size());
        return;
    }
    // The agreement ended inside a word: take the word whole from the right
    // window when its start is near, else finish it from the left window.
    const std::optional<size_t> b = ChunkProcessor::lastBoundaryIndex(right, lastRight, boundaryIds);
    if (b && ChunkProcessor::trimToLastBoundary(out, boundaryIds)) {
        append(out, right, *b, right.size());
        return;
    }
    // `out` is still untrimmed here and ends at the last agreed token, so left's pieces up to its
    // next word start complete the word.
    for (size_t i = lastLeft + 1; i < first + leftTail.size(); ++i) {
        if (isBoundary(boundaryIds, leftAt(i).token))
            break;
        out.push_back(leftAt(i));
    }
    // Right's own ending of that word is skipped, or it would appear twice. With no later
    // boundary, right adds nothing more.
    append(out, right, firstBoundaryFrom(right, a, boundaryIds), right.size());
    return;
}

} // namespace

// Works on its own copy of `left`. `pairs` must be non-empty, rise on both sides and index the two
// overlap lists passed with it.
std::vector<TokenEntry> ChunkProcessor::stitchMatchedTokens(const std::vector<std::pair<size_t, size_t>>& pairs,
                                                            const std::vector<IndexedToken>& leftOverlap,
                                                            const std::vector<IndexedToken>& rightOverlap,
                                                            std::vector<TokenEntry> left,
                                                            const std::vector<TokenEntry>& right,
                                                            const std::optional<BoundaryTokenIds>& boundaryIds) {
    stitchInPlace(pairs, leftOverlap, rightOverlap, left, right, boundaryIds);
    return left;
}

std::optional<size_t> ChunkProcessor::lastBoundaryIndex(const std::vector<TokenEntry>& tokens, size_t position,
                                                        const std::optional<BoundaryTokenIds>& boundaryIds) {
    if (tokens.empty())
        return std::nullopt;
    // A position past the end is pulled back to the last token. The counter starts one higher
    // because the test lowers it before use, which lets the unsigned index reach 0 and stop.
    for (size_t i = std::min(position, tokens.size() - 1) + 1; i-- > 0;) {
        if (isBoundary(boundaryIds, tokens[i].token))
            return i;
    }
    return std::nullopt;
}

bool ChunkProcessor::trimToLastBoundary(std::vector<TokenEntry>& merged,
                                        const std::optional<BoundaryTokenIds>& boundaryIds) {
    const size_t look = std::min<size_t>(merged.size(), 12);
    for (size_t back = 1; back <= look; ++back) {
        const size_t i = merged.size() - back;
        if (isBoundary(boundaryIds, merged[i].token)) {
            // The boundary token goes too, because the text appended afterwards brings its own
            // word start.
            merged.resize(i);
            return true;
        }
    }
    return false;
}

std::vector<TokenEntry> ChunkProcessor::sortByTimestamp(std::vector<TokenEntry> tokens) {
    // Stable, so tokens of the same frame keep their order; otherwise pieces of one word could
    // change places.
    std::stable_sort(tokens.begin(), tokens.end(),
                     [](const TokenEntry& a, const TokenEntry& b) { return a.timestamp < b.timestamp; });
    return tokens;
}
