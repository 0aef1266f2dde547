#pragma once

#include <QString>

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
