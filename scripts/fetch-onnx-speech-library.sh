#!/usr/bin/env bash
# Fetches the prebuilt ONNX speech toolkit (its C library and ONNX Runtime)
# from the npm package pinned in cmake/OnnxSpeechLibrary.txt into the user's
# cache (see fetch-npm-package.sh).
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
exec "$here/fetch-npm-package.sh" "$here/../cmake/OnnxSpeechLibrary.txt" \
    "the ONNX speech library" lib libsherpa-onnx-c-api.so
