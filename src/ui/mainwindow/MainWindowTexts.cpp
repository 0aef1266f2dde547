#include "ui/mainwindow/MainWindowTexts.h"

using namespace Qt::Literals::StringLiterals;

QString sourceTypeSymbolName(MessageSourceType source) {
    switch (source) {
    case MessageSourceType::fnQuick: return u"bolt.fill"_s;
    case MessageSourceType::recorded: return u"mic.fill"_s;
    case MessageSourceType::imported: return u"square.and.arrow.down.fill"_s;
    case MessageSourceType::meeting: return u"video.fill"_s;
    }
    return u"mic.fill"_s;
}
