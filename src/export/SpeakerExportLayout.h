#pragma once

#include "export/TranscriptExportFormat.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

class SettingsStore;

// How a text or Word export lays out the speakers, in the order the save
// panel's pop-up lists them; the raw text is the case name.
enum class SpeakerExportLayout { nameAbove, conversationWithTimes, conversation };

QList<SpeakerExportLayout> allSpeakerExportLayouts();
QString speakerExportLayoutRawText(SpeakerExportLayout layout);
// Only the exact raw texts decode.
std::optional<SpeakerExportLayout> speakerExportLayoutFromRaw(QStringView raw);

// The pop-up's item title of a layout, and the label before the pop-up
// (also its accessible name).
QString speakerExportLayoutTitle(SpeakerExportLayout layout);
QString speakerExportLayoutLabel();

// The layout last used for the format: Word keeps its own
// ("exportSpeakerLayoutDOCX"), every other format shares
// "exportSpeakerLayoutTXT". Nothing stored, or anything but a raw text,
// gives conversationWithTimes for Word and nameAbove for the others.
SpeakerExportLayout storedSpeakerExportLayout(TranscriptExportFormat format, const SettingsStore& settings);
void storeSpeakerExportLayout(SpeakerExportLayout layout, TranscriptExportFormat format, SettingsStore& settings);
