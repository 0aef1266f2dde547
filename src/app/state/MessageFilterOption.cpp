#include "app/state/MessageFilterOption.h"

using namespace Qt::Literals::StringLiterals;

QString messageFilterOptionRawText(MessageFilterOption option) {
    switch (option) {
    case MessageFilterOption::all: return u"all"_s;
    case MessageFilterOption::fnQuick: return u"fn_quick"_s;
    case MessageFilterOption::recorded: return u"recorded"_s;
    case MessageFilterOption::imported: return u"imported"_s;
    case MessageFilterOption::meeting: return u"meeting"_s;
    }
    return {};
}

std::optional<MessageFilterOption> messageFilterOptionFromRaw(QStringView raw) {
    for (const MessageFilterOption option : allMessageFilterOptions()) {
        if (raw == messageFilterOptionRawText(option))
            return option;
    }
    return std::nullopt;
}

const std::vector<MessageFilterOption>& allMessageFilterOptions() {
    static const std::vector<MessageFilterOption> options{MessageFilterOption::all, MessageFilterOption::fnQuick,
                                                          MessageFilterOption::recorded, MessageFilterOption::imported,
                                                          MessageFilterOption::meeting};
    return options;
}
