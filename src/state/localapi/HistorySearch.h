#pragma once

#include "api/protocol/HistoryRecords.h"
#include "library/record/MessageSourceType.h"
#include "library/status/MessageStatusFields.h"
#include "text/SearchTextQuery.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

class Message;

// What "history.search" reads of one note, copied on the GUI thread so that
// the walk over a long library runs on another while the notes change. The
// texts are shared with the notes, not copied character by character.
struct HistorySearchEntry {
    QUuid id;
    double createdAt = 0;
    MessageSourceType source = MessageSourceType::fnQuick;
    // The status is resolved off the GUI thread from these.
    MessageStatusFields fields;
    std::optional<QString> editedText;
    std::optional<QString> title;
    std::optional<QString> originalFilename;
};
HistorySearchEntry historySearchEntry(const Message& note);

// The text a note is searched in: its reported title, a line feed, then its
// reported text.
QString historySearchHaystack(const HistorySearchEntry& entry);

// The searched text around a match: up to 60 characters on each side, line
// feeds as spaces, "…" where the stretch is cut.
QString historySearchSnippet(QStringView haystack, SearchTextQuery::Range match);

// One hit per matching note, at most `wanted`, newest first; notes created
// at the same moment keep their order in `entries` (the library's), as the
// history notes do. The walk stops once the notes before the wanted hit are
// all searched. Runs on the calling thread and on free threads of the pool;
// any thread.
QList<SearchHit> searchHistoryEntries(std::shared_ptr<const std::vector<HistorySearchEntry>> entries,
                                      const QString& query, qsizetype wanted);
