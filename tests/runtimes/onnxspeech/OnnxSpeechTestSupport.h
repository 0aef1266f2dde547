#pragma once

// Why a test of the library itself skips in a build without it.
inline constexpr const char* kNoLibrary =
    "this build has no ONNX speech library: scripts/setup.sh fetches it into the user's cache";
