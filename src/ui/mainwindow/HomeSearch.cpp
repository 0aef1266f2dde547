#include "ui/mainwindow/HomeSearch.h"

#include "library/record/Message.h"
#include "library/status/MessageStatus.h"
#include "text/SearchTextQuery.h"

bool homeSearchMatches(const Message& note, const SearchTextQuery& query) {
    if (query.isEmpty())
        return false;
    if (resolvedTranscriptionStatus(note) == MessageTranscriptionStatus::normal && !isShowingStatusPlaceholder(note) &&
        !note.text().isEmpty() && query.matches(note.text()))
        return true;
    const std::optional<QString>& title = note.title();
    return title && !title->isEmpty() && query.matches(*title);
}

QList<QUuid> homeSearchResults(const QList<std::shared_ptr<Message>>& notes, const SearchTextQuery& query) {
    QList<QUuid> results;
    if (query.isEmpty())
        return results;
    for (auto it = notes.crbegin(); it != notes.crend(); ++it) {
        if (*it && homeSearchMatches(**it, query))
            results.append((*it)->id());
    }
    return results;
}
