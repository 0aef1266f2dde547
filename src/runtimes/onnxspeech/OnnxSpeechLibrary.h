#pragma once

#include <QString>

// The ONNX speech library this program was built with. Every use of the
// library starts with load(), which refuses a library of another version
// than the pinned one: its structs are declared for exactly that version.
class OnnxSpeechLibrary {
public:
    // The version the build pinned, "1.13.8".
    static QString pinnedVersion();
    // The version the loaded library reports.
    static QString reportedVersion();

    // Throws OnnxSpeechError (versionMismatch) unless the loaded library
    // reports the pinned version.
    static void load();
    // The same check on a reported version; null counts as none.
    static void checkVersion(const char* reported);
};
