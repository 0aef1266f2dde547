/*
 * Holds the speaker layouts of a text or Word export: their order, stored texts, user titles and
 * the choice remembered per format. Storing writes a layout's raw text under the key of the
 * format; reading decodes it and falls back to the format's default. Decoding and the save panel's
 * pop-up both walk allSpeakerExportLayouts, so a layout that is not in that list can be neither
 * chosen nor read back.
 */
#include "export/SpeakerExportLayout.h"

#include "core/LocalizedText.h"
#include "platform/settings/SettingKey.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Read and written as the raw text of a layout; an empty default is no
// layout, so each format's own default applies.
const SettingKey<QString> kExportSpeakerLayoutDOCX{u"exportSpeakerLayoutDOCX"_s, QString()};
const SettingKey<QString> kExportSpeakerLayoutTXT{u"exportSpeakerLayoutTXT"_s, QString()};

constexpr LocalizedText kLayoutNameAbove{"SpeakerExportLayout", "export_layout_name_above",
                                         "Speaker layout: name on its own line above the text",
                                         "Name above the text"};
constexpr LocalizedText kLayoutConversationTimes{"SpeakerExportLayout", "export_layout_conversation_times",
                                                 "Speaker layout example: one line per turn with the time",
                                                 "[0:05] Name: Text"};
constexpr LocalizedText kLayoutConversation{"SpeakerExportLayout", "export_layout_conversation",
                                            "Speaker layout example: one line per turn without the time",
                                            "Name: Text"};
constexpr LocalizedText kLayoutLabel{"SpeakerExportLayout", "export_speaker_layout",
                                     "Save panel label before the speaker layout pop-up", "Speaker layout:"};

// Reader and writer both take the key from here, so they agree on which formats share one.
const SettingKey<QString>& layoutKey(TranscriptExportFormat format) {
    return format == TranscriptExportFormat::word ? kExportSpeakerLayoutDOCX : kExportSpeakerLayoutTXT;
}

} // namespace

QList<SpeakerExportLayout> allSpeakerExportLayouts() {
    // The position in this list is also the pop-up's index, so titles and selected layout stay
    // matched as long as both come from here.
    return {SpeakerExportLayout::nameAbove, SpeakerExportLayout::conversationWithTimes,
            SpeakerExportLayout::conversation};
}

// These texts are what the settings keep. Changing one makes choices stored earlier undecodable,
// and they then read as the format's default.
QString speakerExportLayoutRawText(SpeakerExportLayout layout) {
    switch (layout) {
    case SpeakerExportLayout::nameAbove: return u"nameAbove"_s;
    case SpeakerExportLayout::conversationWithTimes: return u"conversationWithTimes"_s;
    case SpeakerExportLayout::conversation: return u"conversation"_s;
    }
    // Reached only by a value that is none of the enum's cases.
    return u"nameAbove"_s;
}

// Compares with each layout's raw text in turn, case included: conversation decodes, Conversation
// does not.
std::optional<SpeakerExportLayout> speakerExportLayoutFromRaw(QStringView raw) {
    for (const SpeakerExportLayout layout : allSpeakerExportLayouts()) {
        if (speakerExportLayoutRawText(layout) == raw)
            return layout;
    }
    return std::nullopt;
}

QString speakerExportLayoutTitle(SpeakerExportLayout layout) {
    switch (layout) {
    case SpeakerExportLayout::nameAbove: return kLayoutNameAbove.text();
    case SpeakerExportLayout::conversationWithTimes: return kLayoutConversationTimes.text();
    case SpeakerExportLayout::conversation: return kLayoutConversation.text();
    }
    return kLayoutNameAbove.text();
}

QString speakerExportLayoutLabel() {
    return kLayoutLabel.text();
}

SpeakerExportLayout storedSpeakerExportLayout(TranscriptExportFormat format, const SettingsStore& settings) {
    if (const auto stored = speakerExportLayoutFromRaw(layoutKey(format).read(settings)))
        return *stored;
    return format == TranscriptExportFormat::word ? SpeakerExportLayout::conversationWithTimes
                                                  : SpeakerExportLayout::nameAbove;
}

void storeSpeakerExportLayout(SpeakerExportLayout layout, TranscriptExportFormat format, SettingsStore& settings) {
    layoutKey(format).write(settings, speakerExportLayoutRawText(layout));
}
