#pragma once

class QTextDocument;

// Puts `gap` pixels between the lines of every block of a document, as the
// transcripts' views and editors space their text. Layout, not an edit: the
// undo history does not hear of it.
void applyDocumentLineGap(QTextDocument& document, double gap);
// Whether every block already has that gap.
bool hasDocumentLineGap(const QTextDocument& document, double gap);
