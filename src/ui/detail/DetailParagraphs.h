#pragma once

#include "ui/detail/paragraphs/TranscriptParagraph.h"

#include <QList>

class DetailParagraphEditor;
enum class EditCommitOccasion;

// The detail page's paragraphs and their editor as the page's lifecycle
// and edit mode reach them. GUI thread.
class DetailParagraphs {
public:
    virtual ~DetailParagraphs() = default;

    // Rebuilds the paragraphs from the note's text and timed text.
    virtual void rebuildParagraphs() = 0;
    // Whether a paragraph is open in the editor.
    virtual bool isEditingParagraph() const = 0;
    // Commits the open paragraph edit, if any.
    virtual void commitParagraphEdit(EditCommitOccasion occasion) = 0;
    // The paragraphs the page shows, in order.
    virtual QList<TranscriptParagraph> transcriptParagraphs() const = 0;
    // The editor the paragraph views open, close and type into; none where
    // the paragraphs are only shown.
    virtual DetailParagraphEditor* paragraphEditor() { return nullptr; }
};
