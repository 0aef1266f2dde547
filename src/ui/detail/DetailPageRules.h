#pragma once

#include "library/record/SpeakerLabelOverride.h"
#include "text/CharacterRange.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

class Message;
class SettingsStore;

// The small rules of a note's detail page that its menus, copies, exports
// and toolbar share. Pure apart from reading the note (and, where said, the
// settings or the note's files); GUI thread.

// The note has speaker attribution and timed text that is not blank: the
// speaker view and the speaker entries of the page need both.
bool hasSpeakerTranscript(const Message& note);

// The note has its final transcript and its text is not blank.
bool hasCopyableTranscript(const Message& note);

// The transcript's text size, stored by its raw text.
enum class FontSizeOption { small, medium, large };
inline constexpr std::array<FontSizeOption, 3> kFontSizeOptions{FontSizeOption::small, FontSizeOption::medium,
                                                                FontSizeOption::large};
QString fontSizeOptionRawText(FontSizeOption option);
std::optional<FontSizeOption> fontSizeOptionFromRaw(QStringView raw);
QString fontSizeOptionLabel(FontSizeOption option);

// Text size and line spacing of the paragraph and speaker views, and the
// size of the translation under a paragraph (same spacing), in points.
struct FontSizeMetrics {
    int textSize = 0;
    int lineSpacing = 0;
    int translationTextSize = 0;
    bool operator==(const FontSizeMetrics&) const = default;
};
FontSizeMetrics fontSizeMetrics(FontSizeOption option);

// The stored choice; medium when nothing or an unknown text is stored.
FontSizeOption storedFontSizeOption(const SettingsStore& settings);
void storeFontSizeOption(SettingsStore& settings, FontSizeOption option);

// A file name without its last extension; a leading dot starts no
// extension (".mp4" stays as it is).
QString fileNameWithoutExtension(const QString& name);

// The title trimmed when it is not blank; for a video note, else, the
// source file name without its extension, trimmed, when that is not blank;
// else the localised "Transcript".
QString exportBaseFileName(const std::optional<QString>& title, bool isVideo,
                           const std::optional<QString>& sourceFileName);
// The title the page shows for the note.
QString detailPageTitle(const Message& note);
// Stores a title the user typed on the page: a new text becomes the title,
// an empty one or the placeholder clears it; either marks the title as set
// by hand. True when the note changed (the caller then schedules the save).
bool saveDetailPageTitle(Message& note, const QString& typed);

// The text with the characters of the range (clamped to the text) replaced.
QString replacingTextRange(CharacterRange range, const QString& text, const QString& replacement);
// Whether two texts are the same code unit for code unit: a range computed
// on one is used only with an identical other. No normalisation.
inline bool textsAreIdentical(QStringView a, QStringView b) {
    return a.size() == b.size() && a.compare(b, Qt::CaseSensitive) == 0;
}

// The markers of a meeting note are sorted by sortMeetingMarkers
// (meeting/store/MeetingRecordOrdering.h), the meeting store's own order.

// The user's speaker edits at one moment: the names typed for labels and
// the label corrections. A re-run asks before it discards them.
struct SpeakerRerunConfirmationSnapshot {
    QMap<QString, QString> names;
    QList<SpeakerLabelOverride> overrides;

    // A correction, or a name that is not blank.
    bool hasUserEdits() const;
    bool operator==(const SpeakerRerunConfirmationSnapshot&) const = default;
};

// What the page's player plays: a meeting's combined track when the
// meeting's folder still holds it, else the note's audio file; none without
// audio. Looks at the files.
std::optional<QString> playbackAudioPath(const Message& note);
