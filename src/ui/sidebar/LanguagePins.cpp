/*
 * Converts pinned languages to and from the JSON bytes kept in the settings, and matches a
 * language against a search text. Decoding checks syntax, then shape, then entry types, and gives
 * up the whole list at the first of these that fails, whereas an unknown code costs just its own
 * entry. The order of the list survives both directions, as it is the order of the pinned rows.
 */
#include "ui/sidebar/LanguagePins.h"

#include "core/Log.h"
#include "text/TranscriptionLanguage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace LanguagePins {

namespace {

void logDecodeFailure(const QByteArray& data, const QString& reason) {
    // Logs the size and the reason, not the stored bytes themselves.
    logLine(u"⚠️ LanguageDropdown: Failed to decode pinned languages data ("_s + QString::number(data.size()) +
            u" bytes): "_s + reason);
}

} // namespace

QString settingsKey(const QString& backendKey) {
    return backendKey.isEmpty() ? u"pinnedLanguages"_s : u"pinnedLanguages_"_s + backendKey;
}

std::vector<TranscriptionLanguage> decode(const QByteArray& data) {
    // Nothing stored is a normal state, while the parser would report empty input as an error and
    // cause a log line.
    if (data.isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError) {
        logDecodeFailure(data, error.errorString());
        return {};
    }
    // A JSON object parses without error, and array() would then quietly give an empty list.
    if (!document.isArray()) {
        logDecodeFailure(data, u"the data is not an array"_s);
        return {};
    }
    const QJsonArray codes = document.array();
    // toString() gives an empty string for a number, so without this check ["de", 3] would lose
    // its second entry unnoticed.
    if (!std::all_of(codes.begin(), codes.end(), [](const QJsonValue& code) { return code.isString(); })) {
        logDecodeFailure(data, u"an entry is not a text"_s);
        return {};
    }
    std::vector<TranscriptionLanguage> languages;
    for (const QJsonValue& code : codes) {
        const std::optional<TranscriptionLanguage> language = transcriptionLanguageFromCode(code.toString());
        // A language listed twice would make two rows of one identity.
        if (language && std::find(languages.begin(), languages.end(), *language) == languages.end())
            languages.push_back(*language);
    }
    return languages;
}

QByteArray encode(const std::vector<TranscriptionLanguage>& languages) {
    QJsonArray codes;
    for (TranscriptionLanguage language : languages)
        codes.append(transcriptionLanguageCode(language));
    return QJsonDocument(codes).toJson(QJsonDocument::Compact);
}

bool matchesSearch(TranscriptionLanguage language, const QString& searchText) {
    // An empty search text is contained in every name and so matches every language. Spaces are
    // not trimmed.
    const QString lowered = searchText.toLower();
    return transcriptionLanguageNativeName(language).toLower().contains(lowered) ||
           transcriptionLanguageEnglishName(language).toLower().contains(lowered) ||
           transcriptionLanguageCode(language).toLower().contains(lowered);
}

} // namespace LanguagePins
