/*
 * Builds the errors of a translated subtitle export, each through its own factory: a kind, a
 * matching code, a user text and, for a failed write, the system's description.
 */
#include "export/SubtitleCueTranslationError.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// The looked-up text as a format of the description; a translation without
// the placeholder is shown as it is (QString::arg would warn).
QString subtitleSaveFailedText(const QString& description) {
    const QString text = kSubtitleSaveFailedText.text();
    return text.contains(u"%1") ? text.arg(description) : text;
}

} // namespace

// The base takes code twice, on its own and inside the log detail, so code is copied rather than
// moved: moving it could leave the detail without its code.
SubtitleTranslationExportError::SubtitleTranslationExportError(Kind kind, QString code, QString userText,
                                                               QString description)
    : Error(code, std::move(userText), u"kind="_s + code), m_kind(kind), m_description(std::move(description)) {
    setKindIndex(static_cast<int>(kind));
}

SubtitleTranslationExportError SubtitleTranslationExportError::writeFailed(const QString& description) {
    // The description goes in twice: filled into the user text, and on its own for description()
    // and the comparison.
    return SubtitleTranslationExportError(Kind::writeFailed, u"write_failed"_s, subtitleSaveFailedText(description),
                                          description);
}

SubtitleTranslationExportError SubtitleTranslationExportError::cancelled() {
    // Shares its user text with the next two kinds; the kind and code tell them apart.
    return SubtitleTranslationExportError(Kind::cancelled, u"cancelled"_s, kSubtitleTranslationFailedText.text(), {});
}

SubtitleTranslationExportError SubtitleTranslationExportError::incompleteResult() {
    return SubtitleTranslationExportError(Kind::incompleteResult, u"incomplete_result"_s,
                                          kSubtitleTranslationFailedText.text(), {});
}

SubtitleTranslationExportError SubtitleTranslationExportError::nothingToTranslate() {
    return SubtitleTranslationExportError(Kind::nothingToTranslate, u"nothing_to_translate"_s,
                                          kSubtitleTranslationFailedText.text(), {});
}
