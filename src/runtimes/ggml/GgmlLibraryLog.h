#pragma once

#include <QStringView>

// Routes a piece of a whisper.cpp-tree library's log (and of ggml's, which
// follows whichever library set it last) into ours under `tag`. The
// libraries write a line in pieces (a level, then continuations) ending in a
// newline; each thread collects its own until the line is whole, so a list
// printed piece by piece stays one line. Debug lines are dropped. `level` is ggml's log level. Never throws: it is called from
// inside the libraries.
void routeGgmlLibraryLog(QStringView tag, int level, const char* text) noexcept;
