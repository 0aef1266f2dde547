/*
 * Holds the texts of one page as compile-time constants, each with a lookup context, a key, a note
 * on its use and, where given, the English wording. Where the key is not itself the English words,
 * as with vocabulary_import, a fourth argument carries them. addWordButtonLabel passes the text of
 * kAddLabel through placeholderAsLabel, so the button's label comes from the placeholder's key.
 * Several texts describe how the program behaves, so a change of that behaviour has to be carried
 * over here.
 */
#pragma once

#include "core/LocalizedText.h"

#include <QString>

// The vocabulary page's own texts: its sections, notes, tips and alerts.
// The texts its building blocks say themselves are VocabularyKitTexts; the
// view model's (counter, fit warning, file alerts) stay with it.
namespace VocabularyPageTexts {

// The context these texts are looked up under. VocabularyKitTexts spells the same string out for
// its OK button, so a rename here has to be repeated there.
inline constexpr const char* kContext = "VocabularyContentView";

// Words.
inline constexpr LocalizedText kWordsTitle{kContext, "Custom Vocabulary", "Custom vocabulary section header"};
inline constexpr LocalizedText kImport{kContext, "vocabulary_import", "Import vocabulary settings", "Import"};
// Without a fourth argument the key doubles as the English wording: rewording it means a new key,
// and a translation filed under the old one no longer matches. Identifier keys such as the one of
// kImport let the wording change alone.
inline constexpr LocalizedText kExport{kContext, "Export", "Export vocabulary settings"};
// Shares its key and English wording with kAddLabel; a change to one has to be made in the other,
// or the field and its button drift apart. The note ends in three full stops and the text in the
// single character U+2026; placeholderAsLabel trims both forms.
inline constexpr LocalizedText kAddPlaceholder{kContext, "vocabulary_add_placeholder", "Add a word or phrase...",
                                               "Add a word or phrase\u2026"};
// The add button's label is the placeholder, looked up without its comment.
inline constexpr LocalizedText kAddLabel{kContext, "vocabulary_add_placeholder", "", "Add a word or phrase\u2026"};
inline constexpr LocalizedText kSearch{kContext, "vocabulary_search", "Search vocabulary...",
                                       "Search vocabulary\u2026"};
inline constexpr LocalizedText kClearSearch{kContext, "a11y_clear_search", "Clear search text", "Clear search"};
// Worded for a vocabulary that holds nothing yet, while kNoResults is worded for a search that
// matches none of the words.
inline constexpr LocalizedText kEmpty{kContext, "vocabulary_empty", "No vocabulary words yet",
                                      "No words yet"};
inline constexpr LocalizedText kNoResults{kContext, "vocabulary_no_results", "No matching words",
                                          "No matching words"};
inline constexpr LocalizedText kDescription{
    kContext, "vocabulary_description", "Description of custom vocabulary feature",
    "The Virevid engine hears these words and phrases before it transcribes, so it writes names, terms and "
    "brands the way you do."};
// The engine's name is written into this text and into kDescription, so a new name has to be
// changed in both.
inline constexpr LocalizedText kVirevidOnly{kContext, "vocabulary_virevid_only", "Vocabulary prompt backend support",
                                            "Only the Virevid engine reads custom vocabulary."};
// Tells the user that import takes two kinds of file while export writes one that also holds the
// rules, so it has to change together with those formats.
inline constexpr LocalizedText kFormatNote{
    kContext, "vocabulary_format_note", "Vocabulary file format note",
    "Import reads a Murmurscribe vocabulary file, or a plain text file with one word or phrase per line. Export "
    "writes your words and replacement rules to one file."};

// Replacement rules and preview.
inline constexpr LocalizedText kRulesTitle{kContext, "vocabulary_replacements_title", "Replacement rules section title",
                                           "Replacement Rules"};
// Presents an empty replacement as a valid rule that deletes the text it finds, so an empty
// replacement field is not by itself a mistake.
inline constexpr LocalizedText kRulesDescription{
    kContext, "vocabulary_replacements_description", "Replacement rules description",
    "Each rule replaces the text it finds in new transcripts with its replacement. Leave the replacement empty "
    "to remove the text."};
// Describes two sets of rules at once: the draft, which keeps the invalid ones, and the last valid
// set, which transcripts go on using.
inline constexpr LocalizedText kDraftNotice{
    kContext, "vocabulary_rules_draft_notice", "Invalid rules retained as a draft",
    "Some rules need fixing. They are kept as a draft, and transcripts use your last valid rules until then."};
inline constexpr LocalizedText kAddRule{kContext, "vocabulary_add_rule", "Add replacement rule", "Add rule"};
inline constexpr LocalizedText kRulesEmpty{kContext, "vocabulary_replacements_empty", "No replacement rules",
                                           "No replacement rules yet"};
// By this text the order changes the result: with "a" to "b" above "b" to "c", an "a" ends as "c";
// with the two swapped it ends as "b".
inline constexpr LocalizedText kOrderNote{
    kContext, "vocabulary_order_note", "Replacement ordering and matching behavior",
    "Rules apply from top to bottom, each to the text the rules above it left. A rule finds its text exactly as "
    "typed, letter case included."};
inline constexpr LocalizedText kPreviewTitle{kContext, "vocabulary_preview_title", "Replacement preview section",
                                             "Preview"};
inline constexpr LocalizedText kPreviewPlaceholder{kContext, "vocabulary_preview_placeholder",
                                                   "Replacement preview input placeholder",
                                                   "Type a sentence to try your rules on\u2026"};

// Tips and warning.
inline constexpr LocalizedText kTipsTitle{kContext, "vocabulary_tips_title", "Tips section title", "Tips"};
inline constexpr LocalizedText kTipNames{kContext, "vocabulary_tip_names", "Names tip title", "Names"};
inline constexpr LocalizedText kTipNamesDescription{
    kContext, "vocabulary_tip_names_desc", "Names tip description",
    "Add the names of people, places and teams you mention, spelled as they should be written."};
inline constexpr LocalizedText kTipTechnical{kContext, "vocabulary_tip_technical", "Technical terms tip title",
                                             "Technical terms"};
inline constexpr LocalizedText kTipTechnicalDescription{
    kContext, "vocabulary_tip_technical_desc", "Technical terms tip description",
    "Add the jargon, abbreviations and product names of your field."};
inline constexpr LocalizedText kTipBrands{kContext, "vocabulary_tip_brands", "Brands tip title", "Brands"};
inline constexpr LocalizedText kTipBrandsDescription{
    kContext, "vocabulary_tip_brands_desc", "Brands tip description",
    "Add company and brand names with their own capitals, such as iPhone or PlayStation."};
// Concerns how many words fit the engine's prompt, a different bound from the 150 that
// kWordLimitMessage allows the user to keep.
inline constexpr LocalizedText kWarning{
    kContext, "vocabulary_warning", "Warning about too many vocabulary terms",
    "Keep the list short and specific. The engine reads only as many words as fit its prompt, and a long list "
    "can make it hear words that were never said."};

// The word-limit alert; its button is the kit's "OK".
inline constexpr LocalizedText kWordLimitTitle{kContext, "vocabulary_word_limit_title", "Word limit exceeded title",
                                               "Word Limit Reached"};
// The 150 is part of the wording and not filled in from a value, so a different limit needs this
// text changed as well.
inline constexpr LocalizedText kWordLimitMessage{
    kContext, "vocabulary_word_limit_message", "Word limit exceeded message",
    "You can keep up to 150 vocabulary words. Remove a word before you add another."};

// A placeholder as a label: without the full stops, ellipses, ideographic
// full stops and spaces at either end.
QString placeholderAsLabel(const QString& placeholder);
// The add button's accessibility label: "Add a word or phrase".
QString addWordButtonLabel();

} // namespace VocabularyPageTexts
