#pragma once

#include <QString>
#include <QtGlobal>

// The general clipboard as the transcription paths use it: plain text in and
// out, and a change count that tells whether anybody copied since a moment.
// GUI thread only.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // Grows at every change of the contents, by this process or by another
    // client, and never falls; two reads with no change between them agree.
    virtual qint64 changeCount() const = 0;
    // Empties the clipboard.
    virtual void clearContents() = 0;
    // Replaces the contents by `text` as plain text.
    virtual void setString(const QString& text) = 0;
    // The plain text on the clipboard; empty when it holds none.
    virtual QString string() const = 0;
};
