/*
 * Gives each home-list filter a raw text, a localised title and the source type it selects. The
 * raw text is the form that can be parsed back, with the shared option list as the candidates,
 * while the title is for display only. The filter for all notes is the one option without a source
 * type.
 */
#include "state/MessageFilterOption.h"

#include "core/LocalizedText.h"
#include "core/RawText.h"

using namespace Qt::Literals::StringLiterals;

// The spelling is not always the enumerator's name: fnQuick becomes "fn_quick", so parsing
// "fnQuick" finds no match here.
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
    return valueFromRawText<MessageFilterOption>(allMessageFilterOptions(), raw, messageFilterOptionRawText);
}

// Created once, on the first call, and handed out by reference. An option left out of this list
// would also be missing from the candidates of messageFilterOptionFromRaw.
const std::vector<MessageFilterOption>& allMessageFilterOptions() {
    static const std::vector<MessageFilterOption> options{MessageFilterOption::all, MessageFilterOption::fnQuick,
                                                          MessageFilterOption::recorded, MessageFilterOption::imported,
                                                          MessageFilterOption::meeting};
    return options;
}

// None means no restriction by source type, so callers have to handle it before comparing it with
// a note's type.
std::optional<MessageSourceType> messageFilterOptionSourceType(MessageFilterOption option) {
    switch (option) {
    case MessageFilterOption::all: return std::nullopt;
    case MessageFilterOption::fnQuick: return MessageSourceType::fnQuick;
    case MessageFilterOption::recorded: return MessageSourceType::recorded;
    case MessageFilterOption::imported: return MessageSourceType::imported;
    case MessageFilterOption::meeting: return MessageSourceType::meeting;
    }
    // A value outside the enumerators also ends up as none, the same answer as for all.
    return std::nullopt;
}

// Each title key is "filter_" followed by the option's raw text: "fn_quick" gives
// "filter_fn_quick". The keys are written out here, so they do not follow a change to
// messageFilterOptionRawText.
QString messageFilterOptionTitle(MessageFilterOption option) {
    static constexpr LocalizedText kAll{"MessageFilterOption", "filter_all", "All", "All"};
    static constexpr LocalizedText kFnQuick{"MessageFilterOption", "filter_fn_quick", "Fn Quick", "Quick Dictation"};
    static constexpr LocalizedText kRecorded{"MessageFilterOption", "filter_recorded", "Recorded", "Recorded"};
    static constexpr LocalizedText kImported{"MessageFilterOption", "filter_imported", "Imported", "Imported"};
    static constexpr LocalizedText kMeeting{"MessageFilterOption", "filter_meeting", "Meeting", "Meeting"};
    switch (option) {
    case MessageFilterOption::all: return kAll.text();
    case MessageFilterOption::fnQuick: return kFnQuick.text();
    case MessageFilterOption::recorded: return kRecorded.text();
    case MessageFilterOption::imported: return kImported.text();
    case MessageFilterOption::meeting: return kMeeting.text();
    }
    return {};
}
