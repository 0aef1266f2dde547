#include "ui/mainwindow/HomeSearch.h"

#include "library/record/Message.h"
#include "library/status/MessageStatus.h"
#include "library/status/TranscriptionStatusRules.h"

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

HomeSearchRun runHomeSearch(const QList<std::shared_ptr<Message>>& notes, const QString& text) {
    HomeSearchRun run;
    if (text.isEmpty())
        return run;
    run.query = SearchTextQuery::scriptVariants(text);
    run.answers.reserve(notes.size());
    for (auto it = notes.crbegin(); it != notes.crend(); ++it) {
        if (!*it)
            continue;
        const bool matches = homeSearchMatches(**it, *run.query);
        run.answers.insert((*it)->id(), matches);
        if (matches)
            run.results.append((*it)->id());
    }
    return run;
}
