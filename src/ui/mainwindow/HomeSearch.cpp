#include "ui/mainwindow/HomeSearch.h"

#include "library/record/Message.h"
#include "library/status/MessageStatus.h"
#include "library/status/TranscriptionStatusRules.h"

#include <QSemaphore>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <vector>

bool homeSearchMatches(const Message& note, const SearchTextQuery& query) {
    if (query.isEmpty())
        return false;
    // The text is searched before its status is worked out: most notes of a
    // long list do not hold the query, and the search says so sooner.
    if (!note.text().isEmpty() && query.matches(note.text())) {
        const TranscriptionStatusRules& rules = TranscriptionStatusRules::shared();
        const MessageStatusFields fields = messageStatusFields(note);
        if (rules.resolvedTranscriptionState(fields).status == MessageTranscriptionStatus::normal &&
            !rules.isShowingStatusPlaceholder(fields))
            return true;
    }
    const std::optional<QString>& title = note.title();
    return title && !title->isEmpty() && query.matches(*title);
}

namespace {

// Notes tested in one go by one thread.
constexpr qsizetype kSearchBlock = 256;

// Runs `test` over [0, count) in blocks, on the calling thread and on as many
// of the pool's threads as are free at once. Only threads that started are
// waited for, so a pool busy with long work never holds the caller up; the
// caller then tests every block itself.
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
    QThreadPool* pool = QThreadPool::globalInstance();
    QSemaphore finished;
    int started = 0;
    const qsizetype helpers = std::min<qsizetype>(blocks - 1, pool->maxThreadCount());
    for (qsizetype i = 0; i < helpers; ++i) {
        if (!pool->tryStart([&work, &finished] {
                work();
                finished.release();
            }))
            break;
        ++started;
    }
    work();
    finished.acquire(started);
}

} // namespace

HomeSearchRun runHomeSearch(const QList<std::shared_ptr<Message>>& notes, const QString& text) {
    HomeSearchRun run;
    if (text.isEmpty())
        return run;
    run.query = SearchTextQuery::scriptVariants(text);
    // The notes are only read, on the pool's threads too, while this thread
    // waits: nothing changes them meanwhile. Each thread prepares the query
    // for itself, so that the threads never wait for each other's search.
    std::vector<char> matched(static_cast<std::size_t>(notes.size()), 0);
    testInBlocks(
        notes.size(), [&text] { return SearchTextQuery::scriptVariants(text); },
        [&](const SearchTextQuery& query, qsizetype from, qsizetype to) {
            for (qsizetype i = from; i < to; ++i) {
                const std::shared_ptr<Message>& note = notes[i];
                matched[static_cast<std::size_t>(i)] = note && homeSearchMatches(*note, query) ? 1 : 0;
            }
        });
    run.answers.reserve(notes.size());
    for (qsizetype i = notes.size() - 1; i >= 0; --i) {
        if (!notes[i])
            continue;
        const bool matches = matched[static_cast<std::size_t>(i)] != 0;
        run.answers.insert(notes[i]->id(), matches);
        if (matches)
            run.results.append(notes[i]->id());
    }
    return run;
}
