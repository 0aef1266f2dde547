#pragma once

#include <QList>
#include <QString>

namespace ConversationExport {

// One stretch of a Word paragraph. It holds no line break: the document
// writer makes the paragraph breaks.
struct Run {
    QString text;
    bool bold = false;
    bool operator==(const Run&) const = default;
};

using Paragraph = QList<Run>;

} // namespace ConversationExport
