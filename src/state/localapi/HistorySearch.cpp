#include "state/localapi/HistorySearch.h"

#include "core/FreePoolThreads.h"
#include "core/GraphemeClusters.h"
#include "core/StoredJson.h"
#include "library/record/Message.h"
#include "library/record/MessageStatus.h"
#include "library/status/TranscriptionStatusRules.h"
#include "state/localapi/HistoryReporting.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <atomic>
#include <numeric>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qsizetype kSnippetContextCharacters = 60;
// Notes searched in one go by one thread.
constexpr qsizetype kHistorySearchBlock = 256;

MessageTranscriptionStatus historyEntryStatus(const HistorySearchEntry& entry) {
    return TranscriptionStatusRules::shared().resolvedTranscriptionState(entry.fields).status;
}

// The blocks of notes, handed out newest first, and when to stop: once every
// block before some point is searched and those blocks hold the wanted hits,
// the later ones cannot change the answer.
class HistorySearchBlocks {
public:
    HistorySearchBlocks(qsizetype count, qsizetype wanted)
        : m_blocks((count + kHistorySearchBlock - 1) / kHistorySearchBlock), m_wanted(wanted),
          m_hits(static_cast<std::size_t>(m_blocks), -1) {}

    qsizetype blockCount() const { return m_blocks; }
    // The next block to search; none when all are handed out or the answer
    // is complete.
    std::optional<qsizetype> take() {
        if (m_complete.load())
            return std::nullopt;
        const qsizetype block = m_next.fetch_add(1);
        return block < m_blocks ? std::optional<qsizetype>(block) : std::nullopt;
    }
    void finish(qsizetype block, qsizetype hits) {
        const QMutexLocker lock(&m_mutex);
        m_hits[static_cast<std::size_t>(block)] = hits;
        while (m_searched < m_blocks && m_hits[static_cast<std::size_t>(m_searched)] >= 0)
            m_found += m_hits[static_cast<std::size_t>(m_searched++)];
        if (m_found >= m_wanted)
            m_complete.store(true);
    }

private:
    const qsizetype m_blocks;
    const qsizetype m_wanted;
    std::atomic<qsizetype> m_next{0};
    std::atomic<bool> m_complete{false};
    QMutex m_mutex;
    // Hits per searched block; -1 for one not searched yet.
    std::vector<qsizetype> m_hits;
    // Blocks from the first on that are all searched, and their hits.
    qsizetype m_searched = 0;
    qsizetype m_found = 0;
};

} // namespace

HistorySearchEntry historySearchEntry(const Message& note) {
    return {note.id(),         note.createdAt(), note.sourceType(), messageStatusFields(note),
            note.editedText(), note.title(),     note.originalFilename()};
}

namespace {

struct HistorySearchTexts {
    QString title;
    QString body;
};

HistorySearchTexts historySearchTexts(const HistorySearchEntry& entry) {
    QString body = localApiReportedText(historyEntryStatus(entry), entry.fields.text, entry.editedText);
    QString title = localApiReportedTitle(entry.title, entry.originalFilename, body);
    return {std::move(title), std::move(body)};
}

} // namespace

QString historySearchHaystack(const HistorySearchEntry& entry) {
    const HistorySearchTexts texts = historySearchTexts(entry);
    return texts.title + u'\n' + texts.body;
}

QString historySearchSnippet(QStringView haystack, SearchTextQuery::Range match) {
    const QList<qsizetype> boundaries = graphemeClusterBoundaries(haystack);
    const qsizetype characters = boundaries.size() - 1;
    // The characters that hold the match's first and last code units.
    const auto begin = boundaries.cbegin();
    const qsizetype first = std::upper_bound(begin, boundaries.cend(), match.start) - begin - 1;
    const qsizetype past = std::lower_bound(begin, boundaries.cend(), match.start + match.length) - begin;
    const qsizetype from = std::max<qsizetype>(0, first - kSnippetContextCharacters);
    const qsizetype to = std::min(characters, past + kSnippetContextCharacters);
    QString snippet = haystack.mid(boundaries[from], boundaries[to] - boundaries[from]).toString();
    snippet.replace(u'\n', u' ');
    if (from > 0)
        snippet.prepend(u'…');
    if (to < characters)
        snippet.append(u'…');
    return snippet;
}

QList<SearchHit> searchHistoryEntries(std::shared_ptr<const std::vector<HistorySearchEntry>> entries,
                                      const QString& query, qsizetype wanted) {
    if (!entries || entries->empty() || wanted < 1 || query.isEmpty())
        return {};
    const std::vector<HistorySearchEntry>& notes = *entries;
    const auto count = static_cast<qsizetype>(notes.size());
    // The walk's order, sorted here rather than on the GUI thread.
    std::vector<std::size_t> order(notes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return notes[a].createdAt > notes[b].createdAt; });
    // The winning match of each note searched, by place in the walk; a
    // negative start for none.
    std::vector<SearchTextQuery::Range> matches(notes.size(), SearchTextQuery::Range{-1, 0});
    HistorySearchBlocks blocks(count, wanted);
    // Each thread prepares the query for itself, so that the threads never
    // wait for each other's search.
    runOnFreePoolThreads(blocks.blockCount(), [&] {
        std::optional<qsizetype> block = blocks.take();
        if (!block)
            return;
        const SearchTextQuery own = SearchTextQuery::scriptVariants(query);
        for (; block; block = blocks.take()) {
            qsizetype hits = 0;
            const qsizetype end = std::min(count, (*block + 1) * kHistorySearchBlock);
            for (qsizetype i = *block * kHistorySearchBlock; i < end; ++i) {
                const auto at = static_cast<std::size_t>(i);
                if (const std::optional<SearchTextQuery::Range> match =
                        own.firstMatchRange(historySearchHaystack(notes[order[at]]))) {
                    matches[at] = *match;
                    ++hits;
                }
            }
            blocks.finish(*block, hits);
        }
    });

    QList<SearchHit> hits;
    for (qsizetype i = 0; i < count && hits.size() < wanted; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (matches[at].start < 0)
            continue;
        const HistorySearchEntry& note = notes[order[at]];
        const HistorySearchTexts texts = historySearchTexts(note);
        const QString haystack = texts.title + u'\n' + texts.body;
        hits.append({StoredJson::uuidText(note.id),
                     texts.title,
                     localApiDateText(note.createdAt),
                     localApiSourceName(note.source),
                     historySearchSnippet(haystack, matches[at])});
    }
    return hits;
}
