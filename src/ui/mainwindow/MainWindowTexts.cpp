/*
 * Picks the symbol name for a note's source and the heading text for a note.
 */
#include "ui/mainwindow/MainWindowTexts.h"

#include "library/record/Message.h"

using namespace Qt::Literals::StringLiterals;

QString sourceTypeSymbolName(MessageSourceType source) {
    switch (source) {
    case MessageSourceType::fnQuick: return u"bolt.fill"_s;
    case MessageSourceType::recorded: return u"mic.fill"_s;
    case MessageSourceType::imported: return u"square.and.arrow.down.fill"_s;
    case MessageSourceType::meeting: return u"video.fill"_s;
    }
    // Reached when the value matches no case, such as a number cast to the enum.
    return u"mic.fill"_s;
}

QString noteHeading(const Message& note) {
    const std::optional<QString>& title = note.title();
    // A title that is present but empty counts as none.
    return title && !title->isEmpty() ? *title : note.timestamp();
}
