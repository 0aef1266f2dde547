#include "runtimes/ggml/GgmlLibraryLog.h"

#include "core/Log.h"

#include "ggml.h"

#include <QString>

#include <string>

namespace {

struct PendingLibraryLine {
    std::string text;
    QString tag;
    bool dropped = false;
};

void emitWholeLibraryLines(PendingLibraryLine& pending) {
    std::size_t end;
    while ((end = pending.text.find('\n')) != std::string::npos) {
        if (!pending.dropped && end > 0)
            logLine(pending.tag, QString::fromUtf8(pending.text.data(), static_cast<qsizetype>(end)));
        pending.text.erase(0, end + 1);
    }
}

} // namespace

void routeGgmlLibraryLog(QStringView tag, int level, const char* text) noexcept {
    if (text == nullptr)
        return;
    try {
        thread_local PendingLibraryLine pending;
        if (level != GGML_LOG_LEVEL_CONT) {
            if (!pending.text.empty() && !pending.dropped)
                logLine(pending.tag, QString::fromStdString(pending.text));
            pending.text.clear();
            pending.tag = tag.toString();
            pending.dropped = level == GGML_LOG_LEVEL_DEBUG;
        }
        pending.text.append(text);
        emitWholeLibraryLines(pending);
    } catch (...) {
        // Nothing may unwind into the library; a lost log line is the price.
    }
}
