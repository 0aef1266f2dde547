#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The symbols the views name (by the symbol names of the look they were drawn
// with: "xmark", "chevron.up") and the glyphs of the icon font that draws
// them here, Material Design Icons from Debian's fonts-materialdesignicons-
// webfont. One table, so a misspelt or unmapped name is caught in one place.
namespace SymbolMap {

// The glyph's code point; none for a name the table does not hold.
std::optional<char32_t> codePoint(const QString& symbolName);
// The glyph as text (empty for an unknown name, so nothing wrong is drawn).
QString glyph(const QString& symbolName);
QStringList symbolNames();
QString fontFamily();
// The installed font file; the font is registered with the application from
// there once, so it draws even where fontconfig has not indexed it.
QString fontPath();
// Registers the font; false when the file is missing or unreadable. Needs a
// QGuiApplication; safe to call more than once.
bool ensureFontLoaded();

} // namespace SymbolMap
