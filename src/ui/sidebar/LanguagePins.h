#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

enum class TranscriptionLanguage;

// The language dropdown's stored pins and its search, without a view.
namespace LanguagePins {

// "pinnedLanguages_" and the backend's name; "pinnedLanguages" without one.
QString settingsKey(const QString& backendKey);
// The pinned languages of stored bytes, a JSON array of codes, in stored
// order; unknown codes are left out and a code stored twice counts once.
// Bytes that are no array of texts count as no pins and log the failure.
std::vector<TranscriptionLanguage> decode(const QByteArray& data);
QByteArray encode(const std::vector<TranscriptionLanguage>& languages);
// Lower-cased containment in the native name, the English name or the
// code; nothing is folded beyond case, so accents must match.
bool matchesSearch(TranscriptionLanguage language, const QString& searchText);

} // namespace LanguagePins
