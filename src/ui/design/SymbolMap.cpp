#include "ui/design/SymbolMap.h"

#include <QFontDatabase>
#include <QHash>

#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace {

// Code points of the font's 1.6.50 release, by its icon names: alert F026,
// close-octagon F15C, information-outline F2FD, close F156, chevron-up F143,
// chevron-down F140, brush F0E3, video F567, pulse F430, arrow-right F054.
const QHash<QString, char32_t>& table() {
    static const QHash<QString, char32_t> symbols{
        {u"exclamationmark.triangle.fill"_s, 0xF026},
        {u"xmark.octagon.fill"_s, 0xF15C},
        {u"info.circle"_s, 0xF2FD},
        {u"xmark"_s, 0xF156},
        {u"chevron.up"_s, 0xF143},
        {u"chevron.down"_s, 0xF140},
        {u"paintbrush"_s, 0xF0E3},
        {u"video.fill"_s, 0xF567},
        // The waveform glyph: the font has no waveform of its own, and its
        // pulse line reads as sound at the sizes the views use.
        {u"waveform"_s, 0xF430},
        {u"arrow.right"_s, 0xF054},
    };
    return symbols;
}

} // namespace

namespace SymbolMap {

std::optional<char32_t> codePoint(const QString& symbolName) {
    const auto found = table().constFind(symbolName);
    if (found == table().cend())
        return std::nullopt;
    return *found;
}

QString glyph(const QString& symbolName) {
    const std::optional<char32_t> point = codePoint(symbolName);
    if (!point)
        return {};
    const char32_t points[1] = {*point};
    return QString::fromUcs4(points, 1);
}

QStringList symbolNames() {
    QStringList names = table().keys();
    names.sort();
    return names;
}

QString fontFamily() {
    return u"Material Design Icons"_s;
}

QString fontPath() {
    return u"/usr/share/fonts/truetype/materialdesignicons-webfont/materialdesignicons-webfont.ttf"_s;
}

bool ensureFontLoaded() {
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once, [] {
        if (QFontDatabase::families().contains(fontFamily())) {
            loaded = true;
            return;
        }
        loaded = QFontDatabase::addApplicationFont(fontPath()) >= 0;
    });
    return loaded;
}

} // namespace SymbolMap
