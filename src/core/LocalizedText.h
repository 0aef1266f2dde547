#pragma once

#include <QString>
#include <QtGlobal>

// A user text, looked up by its key in the application's translations. Keys
// come as English sentences (then the key is its own English text) or as
// snake_case or dotted names, which carry their English default here so that
// no user ever sees a bare key. Declare each text once, as a constant:
//   constexpr LocalizedText kQuitRefusedTitle{"QuitController", "Cannot Quit While Recording",
//                                             "Alert title when trying to quit during recording"};
struct LocalizedText {
    const char* context;
    const char* key;
    const char* comment = nullptr;
    // Null when the key is its own English text.
    const char* englishDefault = nullptr;

    QString text() const;
};

// A user text that counts something: the catalogue picks the plural form for
// the count, and "%n" in it stands for the count. Without a translation the
// English forms apply, "one" for a count of 1 and "other" for every other:
//   constexpr LocalizedPluralText kMinutes{"Durations", "duration_minutes",
//                                          "Spoken duration part", "%n minute", "%n minutes"};
struct LocalizedPluralText {
    const char* context;
    const char* key;
    const char* comment;
    const char* englishOne;
    const char* englishOther;

    QString text(qint64 count) const;
};
