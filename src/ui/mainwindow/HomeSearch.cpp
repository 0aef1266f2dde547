#include "ui/mainwindow/HomeSearch.h"

#include "core/FreePoolThreads.h"
#include "library/record/Message.h"
#include "library/record/MessageStatus.h"
#include "library/status/TranscriptionStatusRules.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace {

// The text is searched before its status is worked out: most notes of a long
// list do not hold the query, and the search says so sooner.
template <typename Fields>
bool matchesTextOrTitle(const QString& text, const std::optional<QString>& title, const Fields& fields,
                        const SearchTextQuery& query) {
    if (query.isEmpty())
        return false;
    if (!text.isEmpty() && query.matches(text)) {
        const TranscriptionStatusRules& rules = TranscriptionStatusRules::shared();
        const MessageStatusFields& status = fields();
        if (rules.resolvedTranscriptionState(status).status == MessageTranscriptionStatus::normal &&
            !rules.isShowingStatusPlaceholder(status))
            return true;
    }
    return title && !title->isEmpty() && query.matches(*title);
}

} // namespace

bool homeSearchMatches(const Message& note, const SearchTextQuery& query) {
    std::optional<MessageStatusFields> fields;
    return matchesTextOrTitle(note.text(), note.title(),
                              [&]() -> const MessageStatusFields& { return fields.emplace(messageStatusFields(note)); },
                              query);
}

bool homeSearchMatches(const HomeSearchEntry& note, const SearchTextQuery& query) {
    return matchesTextOrTitle(note.fields.text, note.title,
                              [&]() -> const MessageStatusFields& { return note.fields; }, query);
}

namespace {

HomeSearchEntry homeSearchEntry(const Message& note) {
    return {note.id(), messageStatusFields(note), note.title()};
}

std::vector<HomeSearchEntry> homeSearchEntries(const QList<std::shared_ptr<Message>>& notes) {
    std::vector<HomeSearchEntry> entries;
    entries.reserve(static_cast<std::size_t>(notes.size()));
    for (const std::shared_ptr<Message>& note : notes) {
        if (note)
            entries.push_back(homeSearchEntry(*note));
    }
    return entries;
}

} // namespace

std::shared_ptr<const std::vector<HomeSearchEntry>>
HomeSearchEntryCache::entries(const QList<std::shared_ptr<Message>>& notes) {
    const auto count = static_cast<std::size_t>(notes.size());
    bool same = m_entries && m_sources.size() == count;
    for (std::size_t i = 0; same && i < count; ++i) {
        const Message* note = notes[static_cast<qsizetype>(i)].get();
        same = note == m_sources[i].note.get() && note->persistenceSnapshotGeneration() == m_sources[i].generation;
    }
    if (same)
        return m_entries;

    // The notes kept from the last copy, by address, with what was copied of them.
    QHash<const Message*, std::size_t> before;
    before.reserve(static_cast<qsizetype>(m_sources.size()));
    for (std::size_t i = 0; i < m_sources.size(); ++i)
        before.insert(m_sources[i].note.get(), i);
    std::vector<Source> sources;
    sources.reserve(count);
    auto entries = std::make_shared<std::vector<HomeSearchEntry>>();
    entries->reserve(count);
    for (const std::shared_ptr<Message>& note : notes) {
        if (!note)
            continue;
        const quint64 generation = note->persistenceSnapshotGeneration();
        const auto kept = before.constFind(note.get());
        if (kept != before.cend() && m_sources[*kept].generation == generation)
            entries->push_back((*m_entries)[*kept]);
        else
            entries->push_back(homeSearchEntry(*note));
        sources.push_back({note, generation});
    }
    m_sources = std::move(sources);
    m_entries = std::move(entries);
    return m_entries;
}

void HomeSearchEntryCache::clear() {
    m_sources.clear();
    m_entries.reset();
}

namespace {

// Notes tested in one go by one thread.
constexpr qsizetype kSearchBlock = 256;

// Runs `test` over [0, count) in blocks, on the calling thread and on the
// pool's free threads (runOnFreePoolThreads).
// `test` is called with a value `prepare` made for its thread alone.
template <typename Prepare, typename Test>
void testInBlocks(qsizetype count, const Prepare& prepare, const Test& test) {
    const qsizetype blocks = (count + kSearchBlock - 1) / kSearchBlock;
    std::atomic<qsizetype> next{0};
    const auto work = [&] {
        qsizetype block = next.fetch_add(1);
        if (block >= blocks)
            return;
        const auto own = prepare();
        for (; block < blocks; block = next.fetch_add(1))
            test(own, block * kSearchBlock, std::min(count, (block + 1) * kSearchBlock));
    };
    runOnFreePoolThreads(blocks, work);
}

} // namespace

HomeSearchRun runHomeSearch(const QList<std::shared_ptr<Message>>& notes, const QString& text) {
    return runHomeSearch(std::make_shared<const std::vector<HomeSearchEntry>>(homeSearchEntries(notes)), text);
}

HomeSearchRun runHomeSearch(std::shared_ptr<const std::vector<HomeSearchEntry>> searched, const QString& text) {
    HomeSearchRun run;
    if (text.isEmpty() || !searched)
        return run;
    const std::vector<HomeSearchEntry>& notes = *searched;
    run.query = SearchTextQuery::scriptVariants(text);
    // The notes are only read, on the pool's threads too, while this thread
    // waits. Each thread prepares the query for itself, so that the threads
    // never wait for each other's search.
    const qsizetype count = static_cast<qsizetype>(notes.size());
    std::vector<char> matched(notes.size(), 0);
    testInBlocks(
        count, [&text] { return SearchTextQuery::scriptVariants(text); },
        [&](const SearchTextQuery& query, qsizetype from, qsizetype to) {
            for (qsizetype i = from; i < to; ++i) {
                const auto at = static_cast<std::size_t>(i);
                matched[at] = homeSearchMatches(notes[at], query) ? 1 : 0;
            }
        });
    run.answers.reserve(count);
    for (qsizetype i = count - 1; i >= 0; --i) {
        const auto at = static_cast<std::size_t>(i);
        const bool matches = matched[at] != 0;
        run.answers.insert(notes[at].id, matches);
        if (matches)
            run.results.append(notes[at].id);
    }
    run.searched = std::move(searched);
    run.matched = std::move(matched);
    return run;
}
