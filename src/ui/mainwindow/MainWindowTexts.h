/*
 * Holds the wording of the main window as compile-time constants, grouped by the part of the
 * window that shows them, and declares two helpers that derive a symbol name and a heading from a
 * note. An entry gives a context, a key, a note on its use and, in the four-part form, the text
 * itself. Callers ask an entry for its text when they need it and fill the %1 style markers with
 * QString::arg. As inline constants they can be included from several sources and still be one
 * object each.
 */
#pragma once

#include "core/LocalizedText.h"
#include "library/record/MessageSourceType.h"

#include <QString>

// The main window's own texts (root view, header, banners, search, list).

class Message;

// The symbol a note's source shows in lists.
QString sourceTypeSymbolName(MessageSourceType source);
// A note's heading in lists and on its page: its title, else its time.
QString noteHeading(const Message& note);

namespace MainWindowTexts {

// Header.
inline constexpr LocalizedText kProductName{"HomeHeader", "Murmurscribe", "Product name in the home header"};
inline constexpr LocalizedText kTranscribing{"HomeHeader", "Transcribing...", "Home header while transcribing"};
// The closing dash belongs to the text, so a translation decides how the phrase leads on to what
// follows it.
inline constexpr LocalizedText kVoiceTypingReady{"HomeHeader", "header_voice_typing_ready", "Voice typing ready —",
                                                 "Voice typing ready —"};
inline constexpr LocalizedText kHold{"HomeHeader", "header_hold", "Hold", "Hold"};
// The key is written with %lld, but the text carries Qt's marker %1. The second percent sign is
// plain text: filled with 42, it reads 42%.
inline constexpr LocalizedText kProgressPercent{"HomeTranscriptionProgressView", "%lld%",
                                                "Transcription progress; %lld is a whole percentage", "%1%"};
inline constexpr LocalizedText kProgressSeparator{"HomeTranscriptionProgressView", "·", "Separator", "·"};

// Banners.
inline constexpr LocalizedText kLanguageBannerText{
    "HomeBanners", "language_banner_text_best_model",
    "Unsupported system-language recommendation; current model, language, then best model",
    "%1 doesn’t transcribe %2 well. %3 does."};
// Filled in the order current model, language, better model, the banner text above names the
// unsuitable model first. QString::arg replaces the lowest marker left, so chained calls have to
// pass the values in just that order.
inline constexpr LocalizedText kLanguageBannerAction{"HomeBanners", "language_banner_action", "Go to Settings",
                                                     "Go to Settings"};
inline constexpr LocalizedText kLanguageBannerDismiss{"HomeBanners", "language_banner_dismiss", "Dismiss banner",
                                                      "Dismiss"};
// The path to the settings page is written out in the text, so renaming that page means changing
// this text and its translations too.
inline constexpr LocalizedText kLegacyNotesBanner{
    "HomeBanners", "legacy_notes_unreadable_banner",
    "Main window: notes from an earlier (App Store) version could not be read; points to Settings › Storage",
    "Notes from an earlier version of Murmurscribe could not be read. See Settings › Storage."};

// Start-up dialogs.
inline constexpr LocalizedText kMigrationTitle{"HomeDialogs", "migration_dialog_title", "Migration dialog title",
                                               "A better model for your language"};
// Both model names are fixed words here, not markers. If the built-in model or the one offered for
// download changes, the text has to change with it. It ends in a question, which the two button
// texts below answer.
inline constexpr LocalizedText kMigrationMessage{
    "HomeDialogs", "migration_dialog_message", "Migration dialog message",
    "Murmurscribe now uses the built-in Parakeet model, which does not cover your language. Download the small "
    "Virevid model to transcribe it?"};
inline constexpr LocalizedText kMigrationDownloadNow{"HomeDialogs", "migration_download_now", "Download Now",
                                                     "Download Now"};
inline constexpr LocalizedText kMigrationLater{"HomeDialogs", "migration_later", "Later", "Later"};
// This entry has three parts, so no separate text follows the note on its use; the second string
// is the one that holds the wording. The same goes for kOk and the two search button texts.
inline constexpr LocalizedText kQwenNoticeTitle{"HomeDialogs", "Error", "Qwen safe-launch title"};
// Tells the user why another model is loaded than the one they chose, and that choosing it again
// in Settings is what retries it.
inline constexpr LocalizedText kQwenNoticeMessage{
    "HomeDialogs", "qwen3.backend_disabled", "Explains Qwen safe-launch fallback and explicit retry",
    "Qwen3-ASR stopped the application last time, so Murmurscribe started with a safe model. Choose Qwen3-ASR "
    "again in Settings to retry it."};
inline constexpr LocalizedText kOk{"HomeDialogs", "OK", "Dismiss alert"};

// Search.
inline constexpr LocalizedText kSearchInCategory{"HomeSearch", "search_in_category", "Search in %@...",
                                                 "Search in %1..."};
// MainWindowViewModel::searchPlaceholder uses this for the filter that shows all notes, and
// kSearchInCategory for the others, with the filter's title in place of %1. A filter titled
// Meetings would read: Search in Meetings...
inline constexpr LocalizedText kSearchAllMessages{"HomeSearch", "search_all_messages", "Search all messages...",
                                                  "Search all messages..."};
inline constexpr LocalizedText kSearchNoResultsTitle{"HomeSearch", "search_no_results_title", "No results found",
                                                     "No results found"};
// The quotation marks are part of the text, so %1 takes the bare query: budget gives No
// transcriptions match "budget". A query may itself contain something like %2, which a further arg
// call would replace, so the query has to go in last.
inline constexpr LocalizedText kSearchNoResultsSubtitle{"HomeSearch", "search_no_results_subtitle",
                                                        "No transcriptions match \"%@\"",
                                                        "No transcriptions match \"%1\""};
inline constexpr LocalizedText kSearchButton{"HomeSearch", "Search", "Search button"};
inline constexpr LocalizedText kCloseSearch{"HomeSearch", "Close Search", "Close search button"};

// The "Ready to transcribe" empty state and the filter empty states.
inline constexpr LocalizedText kReadyTitle{"HomeEmptyState", "empty_ready_title", "Ready to transcribe",
                                           "Ready to transcribe"};
// The hints name the key held for dictation ("%1", "Right Control"), and
// promise it only while something listens for it.
inline constexpr LocalizedText kReadySubtitleHoldKey{
    "HomeEmptyState", "empty_ready_subtitle_hold_key", "Empty state hint; %1 is the key held to dictate",
    "Press and hold %1 to start dictation, or click the record button below"};
// One of four hints for the same place, chosen by whether holding the key works. This one starts
// with the record button, the way that is still open, and names the key just to say that it will
// not respond.
inline constexpr LocalizedText kReadySubtitleKeyUnavailable{
    "HomeEmptyState", "empty_ready_subtitle_key_unavailable",
    "Empty state hint while no key starts a dictation; %1 is the key set for it",
    "Click the record button below to start recording. Dictation by holding %1 is not available."};
// The Shortcuts page switches hold-to-dictate on.
inline constexpr LocalizedText kReadySubtitleKeyOff{
    "HomeEmptyState", "empty_ready_subtitle_key_off",
    "Empty state hint while dictation by holding a key is switched off; %1 is the key set for it",
    "Click the record button below to start recording. To dictate by holding %1, switch on trigger key dictation "
    "on the Shortcuts page."};
// Unlike the switched-off hint, this one sends the user to no settings page: the cause lies in the
// desktop session, which has to be X11 with both extensions. XInput2 reports input events and
// XTEST generates them.
inline constexpr LocalizedText kReadySubtitleNoKeyboard{
    "HomeEmptyState", "empty_ready_subtitle_no_keyboard",
    "Empty state hint while the session offers no way to watch the keyboard; %1 is the key set for it",
    "Click the record button below to start recording. Dictation by holding %1 needs an X11 session with the "
    "XInput2 and XTEST extensions, which this session does not offer."};
// A text of its own, so that the hints on both sides of it can be translated and swapped without
// it.
inline constexpr LocalizedText kOr{"HomeEmptyState", "or", "Between the two hints", "or"};
// The filter texts come in pairs of title and subtitle for all, quick, recorded, imported and
// meeting notes. The quick filter is the exception, with one title for four subtitles.
inline constexpr LocalizedText kFilterEmptyAllTitle{"FilterEmptyState", "filter_empty_all_title", "Empty filter",
                                                    "No messages yet"};
inline constexpr LocalizedText kFilterEmptyAllSubtitle{"FilterEmptyState", "filter_empty_all_subtitle",
                                                       "Empty filter", "Start recording to see your transcriptions here"};
inline constexpr LocalizedText kFilterEmptyFnTitle{"FilterEmptyState", "filter_empty_fn_title", "Empty filter",
                                                   "No quick dictations"};
// These four subtitles follow the same cases as the "Ready to transcribe" hints: key works,
// unavailable, switched off, no keyboard access. A new case needs a text in both groups. With
// Right Control for %1 this reads: Hold Right Control to quickly dictate text.
inline constexpr LocalizedText kFilterEmptyFnSubtitleHoldKey{
    "FilterEmptyState", "filter_empty_fn_subtitle_hold_key", "Empty filter; %1 is the key held to dictate",
    "Hold %1 to quickly dictate text"};
inline constexpr LocalizedText kFilterEmptyFnSubtitleKeyUnavailable{
    "FilterEmptyState", "filter_empty_fn_subtitle_key_unavailable",
    "Empty filter while no key starts a dictation; %1 is the key set for it",
    "Quick dictation by holding %1 is not available."};
inline constexpr LocalizedText kFilterEmptyFnSubtitleKeyOff{
    "FilterEmptyState", "filter_empty_fn_subtitle_key_off",
    "Empty filter while dictation by holding a key is switched off; %1 is the key set for it",
    "Quick dictation by holding %1 is off. Switch it on with trigger key dictation on the Shortcuts page."};
// Shorter than its counterpart among the ready hints, as it speaks of quick dictation alone and
// does not mention the record button.
inline constexpr LocalizedText kFilterEmptyFnSubtitleNoKeyboard{
    "FilterEmptyState", "filter_empty_fn_subtitle_no_keyboard",
    "Empty filter while the session offers no way to watch the keyboard; %1 is the key set for it",
    "Quick dictation by holding %1 needs an X11 session with the XInput2 and XTEST extensions."};
inline constexpr LocalizedText kFilterEmptyRecordedTitle{"FilterEmptyState", "filter_empty_recorded_title",
                                                         "Empty filter", "No recordings"};
inline constexpr LocalizedText kFilterEmptyRecordedSubtitle{"FilterEmptyState", "filter_empty_recorded_subtitle",
                                                            "Empty filter",
                                                            "Click the record button to create a recording"};
inline constexpr LocalizedText kFilterEmptyImportedTitle{"FilterEmptyState", "filter_empty_imported_title",
                                                         "Empty filter", "No imports"};
inline constexpr LocalizedText kFilterEmptyImportedSubtitle{"FilterEmptyState", "filter_empty_imported_subtitle",
                                                            "Empty filter", "Import audio or video files to transcribe"};
inline constexpr LocalizedText kFilterEmptyMeetingTitle{"FilterEmptyState", "filter_empty_meeting_title",
                                                        "Empty filter", "No meeting recordings"};
inline constexpr LocalizedText kFilterEmptyMeetingSubtitle{"FilterEmptyState", "filter_empty_meeting_subtitle",
                                                           "Empty filter",
                                                           "Meeting recordings will appear here when detected"};

} // namespace MainWindowTexts
