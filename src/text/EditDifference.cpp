#include "text/EditDifference.h"

#include <algorithm>
#include <cmath>

namespace {

thread_local DifferenceWork tWork;

// The furthest-reaching x of each diagonal k (k = x - y) of one step d of the
// forward search, for k = -d, -d + 2, ..., d.
using Front = std::vector<int>;

// The forward search over one sequence pair. `v` holds the current step's
// fronts, indexed by k + offset; a step reads only the diagonals of the
// previous step, so it can be advanced in place.
class ForwardSearch {
public:
    ForwardSearch(std::span<const int> older, std::span<const int> newer, std::size_t diagonals)
        : m_older(older), m_newer(newer), m_offset(static_cast<int>(diagonals / 2)), m_v(diagonals, 0) {}

    // Advances to step d; true when a path reached the end of both. Plain
    // pointers: this loop is most of an alignment's time, and the test
    // build's optimisation does not inline the containers' accessors.
    bool step(int d) {
        const int n = static_cast<int>(m_older.size());
        const int m = static_cast<int>(m_newer.size());
        const int* const older = m_older.data();
        const int* const newer = m_newer.data();
        int* const v = m_v.data() + m_offset;
        qint64 steps = 0;
        bool arrived = false;
        for (int k = -d; k <= d; k += 2) {
            int x = (k == -d || (k != d && v[k - 1] < v[k + 1])) ? v[k + 1] : v[k - 1] + 1;
            int y = x - k;
            const int start = x;
            while (x < n && y < m && older[x] == newer[y]) {
                ++x;
                ++y;
            }
            steps += x - start + 1;
            v[k] = x;
            if (x >= n && y >= m) {
                arrived = true;
                break;
            }
        }
        m_steps += steps;
        return arrived;
    }

    Front front(int d) const {
        Front saved(static_cast<std::size_t>(d) + 1);
        for (int i = 0; i <= d; ++i)
            saved[i] = m_v[m_offset - d + 2 * i];
        return saved;
    }

    void restore(int d, const Front& saved) {
        for (int i = 0; i <= d; ++i)
            m_v[m_offset - d + 2 * i] = saved[i];
    }

    qint64 steps() const { return m_steps; }
    std::size_t size() const { return m_v.size(); }

private:

    std::span<const int> m_older;
    std::span<const int> m_newer;
    int m_offset;
    std::vector<int> m_v;
    qint64 m_steps = 0;
};

void noteMemory(qint64 integers) {
    tWork.largestSearchMemory = std::max(tWork.largestSearchMemory, integers);
}

} // namespace

EditScript editDifference(std::span<const int> older, std::span<const int> newer, DifferenceItems items) {
    const int n = static_cast<int>(older.size());
    const int m = static_cast<int>(newer.size());
    const int max = n + m;
    EditScript script;
    script.removed.assign(older.size(), 0);
    script.inserted.assign(newer.size(), 0);
    if (items == DifferenceItems::characters)
        tWork.longestCharacterStretch = std::max<qsizetype>(tWork.longestCharacterStretch, std::max(n, m));

    // Reading the script back needs every step's fronts, which would take
    // memory quadratic in the edit count. Only every `interval`-th front is
    // kept; the ones between are computed again, block by block, on the way
    // back, which keeps memory near edits^1.5 for twice the time.
    const int interval = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(max) + 1))));
    ForwardSearch search(older, newer, 2 * static_cast<std::size_t>(max) + 3);
    std::vector<Front> checkpoints;
    qint64 checkpointIntegers = 0;
    int edits = 0;
    for (int d = 0;; ++d) {
        if (search.step(d)) {
            edits = d;
            break;
        }
        if (d % interval == 0) {
            checkpoints.push_back(search.front(d));
            checkpointIntegers += d + 1;
        }
    }
    script.edits = edits;

    std::vector<Front> block;
    int blockStart = -1;
    qint64 blockIntegers = 0;
    auto frontAt = [&](int d) -> const Front& {
        const int start = d / interval * interval;
        if (start != blockStart) {
            block.clear();
            blockIntegers = start + 1;
            block.push_back(checkpoints[static_cast<std::size_t>(start / interval)]);
            search.restore(start, block.front());
            for (int j = start + 1; j < start + interval && j < edits; ++j) {
                search.step(j);
                block.push_back(search.front(j));
                blockIntegers += j + 1;
            }
            blockStart = start;
            noteMemory(static_cast<qint64>(search.size()) + checkpointIntegers + blockIntegers);
        }
        return block[static_cast<std::size_t>(d - start)];
    };

    // The first arrival is the end point itself: a path that leaves the grid
    // costs more than finishing inside it.
    int x = n;
    int y = m;
    for (int d = edits; d > 0; --d) {
        const int k = x - y;
        const Front& previous = frontAt(d - 1);
        auto reached = [&](int diagonal) { return previous[static_cast<std::size_t>((diagonal + d - 1) / 2)]; };
        if (k == -d || (k != d && reached(k - 1) < reached(k + 1))) {
            x = reached(k + 1);
            y = x - (k + 1);
            script.inserted[static_cast<std::size_t>(y)] = 1;
        } else {
            x = reached(k - 1);
            y = x - (k - 1);
            script.removed[static_cast<std::size_t>(x)] = 1;
        }
    }

    tWork.searchSteps += search.steps();
    noteMemory(static_cast<qint64>(search.size()) + checkpointIntegers);
    if (items == DifferenceItems::characters)
        tWork.mostCharacterEdits = std::max<qsizetype>(tWork.mostCharacterEdits, edits);
    else
        tWork.mostTokenEdits = std::max<qsizetype>(tWork.mostTokenEdits, edits);
    return script;
}

bool fitsEditBudget(std::span<const int> x, std::span<const int> y, qsizetype limit) {
    const qsizetype bound = std::max<qsizetype>(0, std::min<qsizetype>(x.size() + y.size(), limit));
    ForwardSearch search(x, y, 2 * static_cast<std::size_t>(bound) + 3);
    noteMemory(static_cast<qint64>(search.size()));
    bool fits = false;
    qsizetype d = 0;
    for (; d <= bound; ++d) {
        if (search.step(static_cast<int>(d))) {
            fits = true;
            break;
        }
    }
    tWork.furthestBudgetSearch = std::max(tWork.furthestBudgetSearch, std::min(d, bound));
    tWork.searchSteps += search.steps();
    return fits;
}

std::optional<qsizetype> firstOccurrence(std::span<const int> haystack, std::span<const int> needle, qsizetype from) {
    const auto h = static_cast<qsizetype>(haystack.size());
    const auto l = static_cast<qsizetype>(needle.size());
    if (from < 0 || from > h)
        return std::nullopt;
    if (l == 0)
        return from;
    if (from + l > h)
        return std::nullopt;
    // Knuth-Morris-Pratt: the first occurrence, as a plain scan finds it,
    // without the scan's quadratic worst case on repetitive text.
    std::vector<qsizetype> border(static_cast<std::size_t>(l), 0);
    for (qsizetype i = 1, b = 0; i < l; ++i) {
        while (b > 0 && needle[i] != needle[b])
            b = border[b - 1];
        if (needle[i] == needle[b])
            ++b;
        border[i] = b;
    }
    for (qsizetype i = from, matched = 0; i < h; ++i) {
        while (matched > 0 && haystack[i] != needle[matched])
            matched = border[matched - 1];
        if (haystack[i] == needle[matched])
            ++matched;
        if (matched == l)
            return i - l + 1;
    }
    return std::nullopt;
}

DifferenceWork differenceWork() {
    return tWork;
}

void resetDifferenceWork() {
    tWork = {};
}
