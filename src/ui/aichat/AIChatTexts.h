/*
 * Holds the chat's labels and the ready-made questions of its quick actions as compile-time
 * constants, with their English wording. Code that shows one asks it for text() at that moment.
 * The longer entries give an identifier, a note or short name, and the wording last; the shorter
 * ones have no separate identifier.
 */
#pragma once

#include "core/LocalizedText.h"

// The texts of the chat beside a note's transcript: its panel, its quick
// actions, the input bar and the state without a language model.
namespace AIChatTexts {

// Every entry below shares this context, so within it the second string alone tells one text from
// another and has to stay unique.
inline constexpr const char* kContext = "TranscriptAIChatView";

inline constexpr LocalizedText kTitle{kContext, "ai.chat.title", "AI Assistant", "AI Assistant"};
inline constexpr LocalizedText kClose{kContext, "ai.chat.close", "Close", "Close"};
inline constexpr LocalizedText kQuickActions{kContext, "ai.chat.quick_actions", "Quick actions", "Quick actions"};
inline constexpr LocalizedText kQuickSummarize{kContext, "ai.chat.quick.summarize", "Summarize", "Summarize"};
inline constexpr LocalizedText kQuickActionItems{kContext, "ai.chat.quick.action_items", "Action Items",
                                                 "Action Items"};
inline constexpr LocalizedText kQuickTranslate{kContext, "ai.chat.quick.translate", "Translate", "Translate"};
// The questions the chips send, in the language of the interface.
inline constexpr LocalizedText kPromptSummarize{
    kContext, "ai.chat.prompt.summarize", "Question sent by the Summarize chip",
    "Summarize this transcript in a few short paragraphs, keeping the key points and decisions."};
// This wording is a request to the model, not just a label: an edit changes the answers. The
// closing condition keeps names and deadlines to what the transcript states, in line with the
// system prompt.
inline constexpr LocalizedText kPromptActionItems{
    kContext, "ai.chat.prompt.action_items", "Question sent by the Action Items chip",
    "List the action items in this transcript as a bulleted list, with who is responsible and any deadline "
    "when the transcript says so."};
// Names its target languages itself, with a second one for the case where the first would change
// nothing: a German transcript goes into English, an English one into Spanish.
inline constexpr LocalizedText kPromptTranslate{
    kContext, "ai.chat.prompt.translate", "Question sent by the Translate chip",
    "Translate this transcript into English. If it is already in English, translate it into Spanish."};
inline constexpr LocalizedText kEmpty{kContext, "ai.chat.empty", "Empty chat",
                                      "Ask a question about this transcript, or pick a quick action."};
// The English text itself stands where the other entries have their identifier, so rewording it
// also changes what it is identified by.
inline constexpr LocalizedText kAssistant{kContext, "AI"};
// Identified by its own text as well; the last string here describes the situation and is not the
// wording.
inline constexpr LocalizedText kGenerating{kContext, "Generating...", "AI reply is being generated"};
inline constexpr LocalizedText kCopyText{kContext, "ai.chat.copy_text", "Copy as Text", "Copy as Text"};
inline constexpr LocalizedText kCopyMarkdown{kContext, "ai.chat.copy_markdown", "Copy as Markdown",
                                             "Copy as Markdown"};
inline constexpr LocalizedText kCopyMessage{kContext, "ai.chat.copy_message", "Copy message", "Copy Message"};

inline constexpr LocalizedText kInputPlaceholder{kContext, "ai.chat.input.placeholder", "Placeholder",
                                                 "Ask about this transcript…"};
inline constexpr LocalizedText kSend{kContext, "ai.chat.send", "Send", "Send"};
inline constexpr LocalizedText kStop{kContext, "ai.chat.stop", "Stop", "Stop"};
// Also the text of the toolbar entry's popover, which takes it through AIChatHostTexts, so it has
// to read well in both places.
inline constexpr LocalizedText kNeedsModel{
    kContext, "ai.chat.needs_model", "Needs model",
    "Download and activate a local language model to chat about this transcript on this computer."};
// It opens the language model page, titled AI Models.
inline constexpr LocalizedText kNeedsModelButton{kContext, "ai.chat.needs_model.button",
                                                 "Button that opens the language model page", "Open AI Models"};
// A fixed sentence with no placeholder, so it cannot carry the cause of a failure.
inline constexpr LocalizedText kErrorGeneric{kContext, "ai.chat.error_generic", "Error", "Something went wrong."};

} // namespace AIChatTexts
