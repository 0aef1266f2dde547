/*
 * Answers the detail page's small questions about a note: what it is called, whether it has
 * something to copy, which text size applies and which file plays. The functions keep no state and
 * work on the note or settings store handed in. Titles are read through exportBaseFileName, and
 * saveDetailPageTitle recognises its placeholder when text comes back from the user.
 */
#include "ui/detail/DetailPageRules.h"

#include "core/GraphemeClusters.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/record/MessageVideo.h"
#include "library/record/NoteMediaReferences.h"
#include "library/record/MessageStatus.h"
#include "text/TextCharacters.h"
#include "ui/detail/DetailPageSettings.h"
#include "ui/detail/DetailPageTexts.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

QString fileNameWithoutExtension(const QString& name) {
    const qsizetype dot = name.lastIndexOf(u'.');
    // lastIndexOf gives -1 without a dot and 0 for a leading one, so this test keeps both names
    // whole; "talk.final.mp4" becomes "talk.final".
    return dot > 0 ? name.left(dot) : name;
}

bool hasSpeakerTranscript(const Message& note) {
    const std::optional<QString>& timed = note.timestampedText();
    return note.hasSpeakerAttribution() && timed && !timed->trimmed().isEmpty();
}

bool hasCopyableTranscript(const Message& note) {
    return !lacksFinalTranscript(note) && !note.text().trimmed().isEmpty();
}

QString fontSizeOptionRawText(FontSizeOption option) {
    switch (option) {
    case FontSizeOption::small: return u"small"_s;
    case FontSizeOption::medium: return u"medium"_s;
    case FontSizeOption::large: return u"large"_s;
    }
    return u"medium"_s;
}

// Compares with the output of fontSizeOptionRawText, so reading and writing share one spelling.
// The match is case-sensitive: "Large" gives no option, and storedFontSizeOption then falls back
// to medium.
std::optional<FontSizeOption> fontSizeOptionFromRaw(QStringView raw) {
    for (FontSizeOption option : kFontSizeOptions) {
        if (raw == fontSizeOptionRawText(option))
            return option;
    }
    return std::nullopt;
}

QString fontSizeOptionLabel(FontSizeOption option) {
    switch (option) {
    case FontSizeOption::small: return DetailPageTexts::kFontSmall.text();
    case FontSizeOption::medium: return DetailPageTexts::kFontMedium.text();
    case FontSizeOption::large: return DetailPageTexts::kFontLarge.text();
    }
    return DetailPageTexts::kFontMedium.text();
}

FontSizeMetrics fontSizeMetrics(FontSizeOption option) {
    switch (option) {
    case FontSizeOption::small: return {15, 6, 14};
    case FontSizeOption::medium: return {17, 7, 16};
    case FontSizeOption::large: return {20, 8, 19};
    }
    return {17, 7, 16};
}

FontSizeOption storedFontSizeOption(const SettingsStore& settings) {
    return fontSizeOptionFromRaw(DetailPageSettings::detailedTranscriptFontSize.read(settings))
        .value_or(FontSizeOption::medium);
}

void storeFontSizeOption(SettingsStore& settings, FontSizeOption option) {
    DetailPageSettings::detailedTranscriptFontSize.write(settings, fontSizeOptionRawText(option));
}

QString exportBaseFileName(const std::optional<QString>& title, bool isVideo,
                           const std::optional<QString>& sourceFileName) {
    if (title) {
        const QStringView trimmed = trimmedWhitespace(*title);
        if (!trimmed.isEmpty())
            return trimmed.toString();
    }
    // A blank title falls through to here: with the file "talk.mp4" a video note is called "talk",
    // while any other note gets the placeholder.
    if (isVideo && sourceFileName) {
        const QString base = fileNameWithoutExtension(*sourceFileName);
        const QStringView trimmed = trimmedWhitespace(base);
        if (!trimmed.isEmpty())
            return trimmed.toString();
    }
    return DetailPageTexts::kDetailedTranscript.text();
}

QString detailPageTitle(const Message& note) {
    return exportBaseFileName(note.title(), isVideoSource(note), note.originalFilename());
}

bool saveDetailPageTitle(Message& note, const QString& typed) {
    const QString trimmed = trimmedWhitespace(typed).toString();
    // The placeholder counts as no title, because the page shows it for an untitled note; storing
    // it would fix one language's word as the title.
    if (!trimmed.isEmpty() && trimmed != DetailPageTexts::kDetailedTranscript.text()) {
        // An absent title never equals the typed text, so an untitled note passes on. An unchanged
        // title returns before the manual mark is set.
        if (note.title() == trimmed)
            return false;
        note.setTitle(trimmed);
        note.setTitleWasManuallyEdited(true);
        return true;
    }
    if (!note.title())
        return false;
    note.setTitle(std::nullopt);
    note.setTitleWasManuallyEdited(true);
    return true;
}

QString replacingTextRange(CharacterRange range, const QString& text, const QString& replacement) {
    const QList<qsizetype> boundaries = graphemeClusterBoundaries(text);
    // The boundaries include the end of the text, so there is one more of them than characters. An
    // emoji of two code units between "a" and "b" gives 0, 1, 3, 4: three characters, and the
    // range 1 to 2 replaces code units 1 and 2.
    const qsizetype characters = boundaries.size() - 1;
    const qsizetype start = std::clamp<qsizetype>(range.start, 0, characters);
    // Clamping from start turns a reversed range into an insertion at start instead of a negative
    // length.
    const qsizetype end = std::clamp<qsizetype>(range.end, start, characters);
    const qsizetype from = boundaries.at(start);
    const qsizetype to = boundaries.at(end);
    QString result;
    result.reserve(from + replacement.size() + (text.size() - to));
    result.append(QStringView(text).left(from));
    result.append(replacement);
    result.append(QStringView(text).mid(to));
    return result;
}

bool SpeakerRerunConfirmationSnapshot::hasUserEdits() const {
    if (!overrides.isEmpty())
        return true;
    return std::any_of(names.cbegin(), names.cend(),
                       [](const QString& name) { return !trimmedWhitespace(name).isEmpty(); });
}

std::optional<QString> playbackAudioPath(const Message& note) {
    if (const std::optional<QUrl> combined = meetingCombinedAudioURL(note))
        return mediaPathOf(*combined);
    if (const std::optional<QUrl> audio = audioFileURL(note))
        return mediaPathOf(*audio);
    return std::nullopt;
}
