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
        // A line the library has not ended yet goes on, whatever level its
        // next piece claims: the libraries print lists piece by piece.
        if (level != GGML_LOG_LEVEL_CONT && pending.text.empty()) {
            pending.tag = tag.toString();
            pending.dropped = level == GGML_LOG_LEVEL_DEBUG;
        }
        pending.text.append(text);
        emitWholeLibraryLines(pending);
    } catch (...) {
        // Nothing may unwind into the library; a lost log line is the price.
    }
}
