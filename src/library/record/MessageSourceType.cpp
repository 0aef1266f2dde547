/*
 * Maps each note source to two fixed texts, a raw text and an audio folder name, and maps raw text
 * back to a source. The reverse lookup searches the list of all sources.
 */
#include "library/record/MessageSourceType.h"

#include "core/RawText.h"

using namespace Qt::Literals::StringLiterals;

QString messageSourceTypeRawText(MessageSourceType value) {
    switch (value) {
    case MessageSourceType::fnQuick: return u"fn_quick"_s;
    case MessageSourceType::recorded: return u"recorded"_s;
    case MessageSourceType::imported: return u"imported"_s;
    case MessageSourceType::meeting: return u"meeting"_s;
    }
    // Reached only by a value outside the enum, such as a bad cast; the result is then a null
    // string.
    return {};
}

std::optional<MessageSourceType> messageSourceTypeFromRaw(QStringView raw) {
    return valueFromRawText<MessageSourceType>(allMessageSourceTypes(), raw, messageSourceTypeRawText);
}

QString messageSourceTypeAudioSubfolder(MessageSourceType source) {
    switch (source) {
    case MessageSourceType::fnQuick: return u"Quick"_s;
    case MessageSourceType::recorded: return u"Recorded"_s;
    case MessageSourceType::imported: return u"Imported"_s;
    case MessageSourceType::meeting: return u"Meetings"_s;
    }
    return {};
}

// Built on the first call. A new source must be added here by hand.
const std::vector<MessageSourceType>& allMessageSourceTypes() {
    static const std::vector<MessageSourceType> values{
        MessageSourceType::fnQuick,
        MessageSourceType::recorded,
        MessageSourceType::imported,
        MessageSourceType::meeting,
    };
    return values;
}
