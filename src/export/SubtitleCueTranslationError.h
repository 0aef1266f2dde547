#pragma once

#include "core/Error.h"
#include "core/LocalizedText.h"

#include <QString>

// The user texts of a translated subtitle export's own failures. The save
// failure's %1 is the system's description of the write error.
inline constexpr LocalizedText kSubtitleSaveFailedText{"SubtitleTranslation", "srt_save_failed",
                                                       "Failed to save file: %1, the system's description of the error",
                                                       "Failed to save file: %1"};
inline constexpr LocalizedText kSubtitleTranslationFailedText{
    "SubtitleTranslation", "subtitle_translation_failed", "Translated subtitle export failed; nothing was saved",
    "The subtitles could not be translated. Nothing was saved."};

// Why a translated subtitle export ended without a file, other than the
// translation service's own errors (which pass through as they are). Two
// errors are equal when their kinds are, and for writeFailed their texts.
class SubtitleTranslationExportError final : public Error {
public:
    enum class Kind { writeFailed, cancelled, incompleteResult, nothingToTranslate };

    // `description` is the system's text for the failed write; it may name
    // the path, so it reaches the user text and never the log detail.
    static SubtitleTranslationExportError writeFailed(const QString& description);
    static SubtitleTranslationExportError cancelled();
    static SubtitleTranslationExportError incompleteResult();
    static SubtitleTranslationExportError nothingToTranslate();

    Kind kind() const noexcept { return m_kind; }
    // The write failure's description; empty for the other kinds.
    const QString& description() const noexcept { return m_description; }

    bool operator==(const SubtitleTranslationExportError& other) const {
        return m_kind == other.m_kind && (m_kind != Kind::writeFailed || m_description == other.m_description);
    }

private:
    SubtitleTranslationExportError(Kind kind, QString code, QString userText, QString description);

    Kind m_kind;
    QString m_description;
};
