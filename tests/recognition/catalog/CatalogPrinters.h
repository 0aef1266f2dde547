/*
 * Gives GoogleTest a readable PrintTo for the catalog enums, found by argument type, so each
 * overload must stay in the namespace of its enum.
 */
#pragma once

#include "recognition/catalog/ASRBackend.h"
#include "recognition/catalog/ASRLanguageBenchmark.h"
#include "text/TranscriptionLanguage.h"
#include "recognition/catalog/TranscriptionMode.h"

#include <ostream>

// Failure messages name cases by their stored texts instead of numbers.
inline void PrintTo(TranscriptionLanguage language, std::ostream* os) {
    *os << transcriptionLanguageCode(language).toStdString();
}
inline void PrintTo(ASRBackend backend, std::ostream* os) {
    *os << asrBackendRawText(backend).toStdString();
}
inline void PrintTo(ASRLanguageBenchmarkModel model, std::ostream* os) {
    *os << asrLanguageBenchmarkModelRawText(model).toStdString();
}
inline void PrintTo(TranscriptionMode mode, std::ostream* os) {
    *os << transcriptionModeRawText(mode).toStdString();
}

// Order and duplicates are kept, so comparing the result with a literal list checks both; an empty
// vector gives an empty list.
inline QStringList codesOf(const std::vector<TranscriptionLanguage>& languages) {
    QStringList codes;
    for (TranscriptionLanguage language : languages)
        codes.append(transcriptionLanguageCode(language));
    return codes;
}
