#pragma once

#include "platform/clipboard/Pasteboard.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// Reads an X selection (CLIPBOARD or PRIMARY) that another client owns, over
// a connection of its own, as any X client reads one: the owner converts the
// contents to each target into a property of our window. Every request,
// and every increment of large contents, waits for its owner at most
// `bound`, so a client that owns the selection and never answers costs that
// long and no longer. Blocking: made, used and
// destroyed on one worker thread.
class XcbSelectionReader {
public:
    // An empty display name means $DISPLAY.
    XcbSelectionReader(const QString& displayName, const QByteArray& selection, std::chrono::milliseconds bound);
    ~XcbSelectionReader();
    XcbSelectionReader(const XcbSelectionReader&) = delete;
    XcbSelectionReader& operator=(const XcbSelectionReader&) = delete;

    // Every offered type with its data, in the order the owner lists them:
    // the MIME types and other named types as they are; the X text targets
    // (UTF8_STRING, else STRING) as "text/plain" where the owner offers no
    // "text/plain" of its own; the protocol's own targets left out. Empty
    // without an owner, or when the owner does not list its types in time.
    PasteboardSnapshot snapshot();
    // The data under one type; none when it is not offered or not answered
    // in time.
    std::optional<QByteArray> data(const QString& mimeType);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
