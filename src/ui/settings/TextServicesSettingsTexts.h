/*
 * Holds the user-visible wording for three settings sections as compile-time constants, so the
 * code that shows a text refers to it by name instead of repeating the literal. Each entry gives
 * the shared context, a lookup key, a note on where the text appears and the English wording, in
 * that order. Nothing here decides which text is shown; where several describe one row, such as
 * installed, cancelled or failed, the choice is the caller's. Two of the wordings carry a %1 that
 * must be filled in before they are shown.
 */
#pragma once

#include "core/LocalizedText.h"

// The texts of the Integrations, Translation and AI features sections. The
// command-line links live in the user's own bin folder and are made without
// administrator rights; the local API's description names this computer,
// and translation runs through Apertium with its installed language pairs.
namespace TextServicesSettingsTexts {

// Shorter than the namespace's name, without "Settings" repeated or "Texts" at the end, so use
// this constant instead of deriving the context from the namespace.
inline constexpr const char* kContext = "TextServicesSettings";

inline constexpr LocalizedText kIntegrations{kContext, "integrations_section", "Integrations section header",
                                             "Integrations"};
inline constexpr LocalizedText kLocalApiToggle{kContext, "local_api_toggle_title", "Local API switch title",
                                               "Local API (CLI & MCP)"};
// This makes a promise to the user about where data stays; a change to what the local API sends or
// serves has to be checked against it.
inline constexpr LocalizedText kLocalApiToggleDescription{
    kContext, "local_api_toggle_desc", "Local API switch description",
    "Let AI assistants and terminal tools read transcripts and transcribe files. Everything stays on this computer."};
inline constexpr LocalizedText kLocalApiRunningHint{kContext, "local_api_running_hint",
                                                    "Shown while the local API is switched on",
                                                    "Serving local CLI & MCP clients"};
// Like the running hint, this belongs to a switched-on local API, so the switch position alone
// does not tell which of the two applies.
inline constexpr LocalizedText kLocalApiUnavailableHint{kContext, "local_api_unavailable_hint",
                                                        "Shown under the switched-on local API while this build has no server",
                                                        "This version has no local API server yet: nothing is served."};
inline constexpr LocalizedText kCommandLineTool{kContext, "local_api_install_cli_title",
                                                "Title of the command-line helper row", "Command-line tool"};
// Names the administrator prompt as the cause, so it fits only an install that ended at that
// prompt; the next text covers a failure or a cancellation without saying which.
inline constexpr LocalizedText kInstallCancelled{
    kContext, "local_api_install_cancelled", "The command-line helper's install was cancelled",
    "CLI not installed because the administrator prompt was cancelled"};
inline constexpr LocalizedText kInstallFailed{kContext, "local_api_install_failed",
                                              "The command-line helper's install failed",
                                              "Installation failed or was cancelled."};
// The counterpart of kCliHint further down: one describes the row with the helper in place, the
// other the row without it.
inline constexpr LocalizedText kCliInstalled{kContext, "local_api_cli_installed",
                                             "The command-line helper is installed", "Installed"};
inline constexpr LocalizedText kTryIt{kContext, "local_api_try_it", "Leads to the example command to copy", "Try"};
inline constexpr LocalizedText kCliHint{kContext, "local_api_cli_hint", "The command-line helper is not installed",
                                        "Use Murmurscribe from the terminal."};
// %1 is the link folder: with ~/bin it starts "~/bin is not on your PATH". The wording ends in a
// colon because the line to add is shown after it, so that line must follow directly. The two
// literals join into one, and the space after "shell's" keeps the words apart.
inline constexpr LocalizedText kSearchPathNotice{
    kContext, "local_api_search_path_notice",
    "The helper's link folder (%1) is missing from the search path; the line to add follows",
    "%1 is not on your PATH, so a terminal does not find the command there. Add this line to your shell's "
    "startup file (~/.profile or ~/.bashrc), then open a new terminal:"};
// Tooltip before the click; kCommandCopied is the confirmation after it, so the two should keep
// using the same verb.
inline constexpr LocalizedText kCopyCommand{kContext, "local_api_copy_command",
                                            "Tooltip of the button that copies the example command", "Copy command"};
inline constexpr LocalizedText kCommandCopied{kContext, "local_api_command_copied",
                                              "Shown after the example command was copied", "Copied"};
inline constexpr LocalizedText kDocumentationLink{kContext, "local_api_docs_link",
                                                  "Link to the command-line helper's documentation", "Documentation"};
inline constexpr LocalizedText kInstallButton{kContext, "local_api_install_cli_button",
                                              "Installs the command-line helper", "Install"};
// %1 is the list of linked paths, joined by ", ".
inline constexpr LocalizedText kInstallLinked{kContext, "local_api_install_linked",
                                              "%1 is the list of paths that now link to the command-line helper",
                                              "Created links: %1"};
// The alias is written into the wording and there is no placeholder, so a different alias means
// changing this text and its translations.
inline constexpr LocalizedText kInstallMqTaken{kContext, "local_api_install_mq_taken",
                                               "The short alias was not made because its name is taken",
                                               "mq was not linked because another command already uses that name"};

inline constexpr LocalizedText kTranslation{kContext, "translation_section", "Translation section header",
                                            "Translation"};
inline constexpr LocalizedText kTranslationToggle{kContext, "translation_toggle", "Automatic translation switch title",
                                                  "Translate after transcription"};
// Names the translator and says that the work is done on this computer; both statements have to
// stay true if the translation backend changes.
inline constexpr LocalizedText kTranslationToggleDescription{
    kContext, "translation_toggle_desc", "Automatic translation switch description",
    "Automatically translate transcribed text on this computer with Apertium."};
// Serves as visible title and as accessible name, so it has to make sense when read out alone,
// without the description below.
inline constexpr LocalizedText kTranslationTarget{kContext, "translation_target",
                                                  "Title and accessible name of the target language picker",
                                                  "Target Language"};
// States the precondition for a translation: choosing a language does not install its pair.
inline constexpr LocalizedText kTranslationTargetDescription{
    kContext, "translation_target_desc", "Target language picker description",
    "Language to translate into. Its Apertium language pair must be installed."};

// From here on the keys are dotted and start with "settings.ai.", unlike the underscored ones
// above. A key is what a translation is found by, so keep its spelling when only the wording
// changes.
inline constexpr LocalizedText kAISectionHeader{kContext, "settings.ai.section_header", "AI Features header",
                                                "AI Features"};
// "Above" depends on the page's layout: the model choice has to come before this section.
inline constexpr LocalizedText kRequiresModel{kContext, "settings.ai.requires_model",
                                              "Shown while no local AI model is selected",
                                              "Select an AI model above to enable these features"};
inline constexpr LocalizedText kAutoTitle{kContext, "settings.ai.auto_title.label", "Automatic titles switch title",
                                          "Auto-generate titles"};
inline constexpr LocalizedText kAutoTitleDescription{kContext, "settings.ai.auto_title.description",
                                                     "Auto-title description",
                                                     "Give each new transcription a short title written by the AI model."};
// The key's "title" means the transcript's title taken from the file name, and ".label" marks the
// switch's own caption; the description uses the same stem with ".description".
inline constexpr LocalizedText kImportFilenameTitle{kContext, "settings.ai.import_filename_title.label",
                                                    "Imported file name switch title",
                                                    "Use source filename for imports"};
inline constexpr LocalizedText kImportFilenameTitleDescription{kContext, "settings.ai.import_filename_title.description",
                                                               "Imported file name switch description",
                                                               "Imported files keep their source filename"};
inline constexpr LocalizedText kChat{kContext, "settings.ai.chat.label", "Chat switch title", "Chat with transcripts"};
// Says where the chat is found, on the transcript's page, because this section holds only the
// switch.
inline constexpr LocalizedText kChatDescription{kContext, "settings.ai.chat.description", "Chat toggle description",
                                                "Ask the AI model questions about a transcript from its page."};

} // namespace TextServicesSettingsTexts
