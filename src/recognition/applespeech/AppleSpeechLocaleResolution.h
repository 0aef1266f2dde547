#pragma once

#include "text/TranscriptionLanguage.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// How the system speech backend turns a loose locale request ("en", "zh-Hant",
// "de-CH") into one locale that the transcriber supports. Pure functions,
// usable from any thread.

// The user's languages as the system reports them. Given to the backend by
// its owner; the backend never reads them from the environment itself.
struct AppleSpeechSystemLanguages {
    // BCP 47 or POSIX style, most preferred first.
    QStringList preferredLanguages;
    QString currentLocaleIdentifier;
    // The region of the current locale ("CH"), if it has one.
    std::optional<QString> regionIdentifier;
    bool operator==(const AppleSpeechSystemLanguages&) const = default;
};

// The identifier the backend asks the system for: the first preferred
// language for automatic (the current locale without one), "zh-Hans",
// "zh-Hant" and "yue" for the Chinese languages, otherwise the language code.
QString appleSpeechLocaleIdentifier(TranscriptionLanguage language, const AppleSpeechSystemLanguages& system);

// Language (lower case), script (of the identifier, or of its likely-subtags
// expansion) and region of a locale identifier; none when it has no language.
struct AppleSpeechLocaleComponents {
    QString language;
    std::optional<QString> script;
    std::optional<QString> region;
    bool operator==(const AppleSpeechLocaleComponents&) const = default;
};

std::optional<AppleSpeechLocaleComponents> appleSpeechLocaleComponents(QStringView identifier);
// "zh-Hant" or "zh-Hans" for Chinese, the language otherwise; none without
// components.
std::optional<QString> appleSpeechLanguageKey(QStringView identifier);

// In order of precedence.
enum class AppleSpeechLocaleResolutionKind {
    exact,
    reserved,
    installed,
    systemRegion,
    canonicalDefault,
    lexicographic,
};

// "exact", "reserved", "installed", "system_region", "canonical_default",
// "lexicographic".
QString appleSpeechLocaleResolutionKindName(AppleSpeechLocaleResolutionKind kind);

struct AppleSpeechLocaleChoice {
    QString identifier;
    AppleSpeechLocaleResolutionKind kind = AppleSpeechLocaleResolutionKind::exact;
    bool operator==(const AppleSpeechLocaleChoice&) const = default;
};

// The supported locale for a request: the exact identifier, then one already
// reserved, then one installed, then one of the user's region, then the
// language's usual default, then the first in text order.
std::optional<AppleSpeechLocaleChoice> chooseSupportedLocale(QStringView requested, const QSet<QString>& supported,
                                                             const QSet<QString>& reserved,
                                                             const QSet<QString>& installed,
                                                             const std::optional<QString>& systemRegion);
