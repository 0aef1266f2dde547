/*
 * Defines the popover and system speech card texts as compile-time constants under one shared
 * context. Code that shows one calls text() on it and gets a QString, as the row builder and the
 * popovers do. Some entries give the wording itself as their second string; others put an
 * identifier there and the readable wording in the fourth. Being inline, the constants can be
 * included by several sources without clashing definitions.
 */
#pragma once

#include "core/LocalizedText.h"

// The texts of the languages links, the language benchmark popovers and the
// system speech card.
namespace ModelLanguagesTexts {

// Every entry below passes this same context, so changing it touches all of them at once.
inline constexpr const char* kContext = "ModelLanguages";

// Has the same wording as kSearchPlaceholder and differs only in the third string, so the two
// remain separate entries; the benchmark popover uses this one.
inline constexpr LocalizedText kBenchmarkSearchPlaceholder{kContext, "Search languages...",
                                                           "Language benchmark search"};
inline constexpr LocalizedText kSearchPlaceholder{kContext, "Search languages...", "Language search"};
inline constexpr LocalizedText kLanguageColumn{kContext, "Language", "Language benchmark column"};
inline constexpr LocalizedText kFigureColumn{kContext, "WER / CER"};
// Stands in the value column when a model has no result for a language. Such a row also has
// hasFigure false, so code need not compare against the dash.
inline constexpr LocalizedText kNoFigure{kContext, "—"};
// Becomes the tooltip of that dash, but only in rows built with the benchmark notes; plain rows
// leave the help empty.
inline constexpr LocalizedText kNoFigureHelp{kContext, "No comparable public benchmark is available for this language.",
                                             "Missing language benchmark"};
// Goes into a winning row's accessibleValue, which puts into words what sighted users learn from
// the colour. The legend has its own shorter text, kLegendWinner.
inline constexpr LocalizedText kBestFigureValue{kContext, "* Green = lowest WER/CER.",
                                                "Green benchmark values are point-estimate winners"};
inline constexpr LocalizedText kLegendGuidance{kContext, "Lower WER/CER is better.",
                                               "Plain-language benchmark guidance"};
inline constexpr LocalizedText kLegendWinner{kContext, "Green = lowest.", "Compact benchmark winner legend"};
// The second and fourth strings differ here: the fourth adds that the subset is FLEURS Clean,
// which is read speech. An edit to one needs a look at the other, and at kSystemSpeechDisclosure,
// which repeats both.
inline constexpr LocalizedText kBenchmarkDisclosure{kContext, "On-device results on a subset of FLEURS.",
                                                    "One-column Clean benchmark disclosure",
                                                    "On-device results on a subset of FLEURS Clean (read speech)."};
inline constexpr LocalizedText kSystemSpeechDisclosure{kContext, "On-device results on a subset of FLEURS.",
                                                       "Apple Clean benchmark disclosure",
                                                       "On-device results on a subset of FLEURS Clean (read speech)."};
// Shares its identifier and its wording with kSystemSpeechCardLanguagesLink; only the third string
// tells them apart, so a change of wording belongs in both.
inline constexpr LocalizedText kSystemSpeechLanguagesTitle{kContext, "apple_speech_languages_title",
                                                           "Apple Speech languages", "System speech languages"};
inline constexpr LocalizedText kSystemSpeechDeviceNote{
    kContext, "apple_speech_languages_device_note", "Apple Speech language availability note",
    "The languages depend on the speech models installed on this computer."};

// The system speech card.
inline constexpr LocalizedText kSystemSpeechTitle{kContext, "Apple Speech", nullptr, "System speech"};
// The second string is an identifier, not wording, so the sentence to read and edit is the fourth
// one.
inline constexpr LocalizedText kSystemSpeechDescription{
    kContext, "apple_speech_model_description", "Apple Speech model description",
    "The speech recogniser of this computer (PocketSphinx). Works offline with the installed language models."};
inline constexpr LocalizedText kSystemSpeechSystemManaged{kContext, "apple_speech_system_managed",
                                                          "Apple Speech system managed size label",
                                                          "Size managed by the system"};
inline constexpr LocalizedText kSystemSpeechCardLanguagesLink{kContext, "apple_speech_languages_title",
                                                              "Apple Speech supported languages",
                                                              "System speech languages"};
// The only status wording here that ends in an ellipsis; kDownloading has none.
inline constexpr LocalizedText kChecking{kContext, "apple_speech_checking", "Checking Apple Speech", "Checking…"};
// The one-word form for a failure, while kDownloadFailed further down is the full sentence.
inline constexpr LocalizedText kFailed{kContext, "model_failed", "Download failed", "Failed"};
inline constexpr LocalizedText kInstalled{kContext, "model_installed", "Model installed", "Installed"};
// Separate from kUnavailableShort so that a language system speech lacks can be told from system
// speech being unavailable altogether.
inline constexpr LocalizedText kLanguageUnsupportedShort{kContext, "apple_speech_language_unsupported_short",
                                                         "Apple Speech unsupported locale", "Language not supported"};
inline constexpr LocalizedText kUnavailableShort{kContext, "apple_speech_unavailable_short",
                                                 "Apple Speech unavailable", "Unavailable"};
inline constexpr LocalizedText kDownload{kContext, "model_download", "Download model", "Download"};
// Its identifier is a general one, without the model or speech prefix most others carry; the
// shared context is what ties it to this group.
inline constexpr LocalizedText kCancel{kContext, "cancel", "Cancel", "Cancel"};
inline constexpr LocalizedText kRetry{kContext, "model_retry_button", "Retry download", "Retry"};
inline constexpr LocalizedText kDownloadFailed{kContext, "apple_speech_error_download_failed",
                                               "Apple Speech download failed",
                                               "The system speech model could not be installed."};
inline constexpr LocalizedText kDownloading{kContext, "apple_speech_downloading", "Apple Speech downloading",
                                            "Downloading"};
inline constexpr LocalizedText kErrorTitle{kContext, "apple_speech_error_title", "Apple Speech error title",
                                           "System speech error"};
inline constexpr LocalizedText kReleaseUnused{kContext, "apple_speech_release_unused",
                                              "Release Apple Speech reservations", "Release unused languages"};
inline constexpr LocalizedText kOK{kContext, "OK", "OK"};

} // namespace ModelLanguagesTexts
