#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Stored multi-paragraph text (a note's translation) cut into its
// paragraphs, for the detail page and the note card. Pure; any thread.

// The paragraphs of a stored paragraph text: a JSON array of strings when the
// text starts with "[" and decodes as one, else the parts between U+2029 when
// there are at least two, else the parts between blank lines. Parts that are
// only whitespace are left out; the rest keep their whitespace.
QStringList splitTranscriptParagraphs(const std::optional<QString>& text);
