#include "ui/design/SymbolMap.h"

#include <QFontDatabase>
#include <QHash>

#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace {

// Code points of the font's 1.6.50 release, by its icon names: alert F026,
// close-octagon F15C, information-outline F2FD, close F156, chevron-up F143,
// chevron-down F140, brush F0E3, video F567, pulse F430, arrow-right F054;
// magnify F349, close-circle F159, microphone F36C, file-import F220,
// folder-plus F257, play F40A, pause F3E4, inbox F2FB, flash F241, download
// F1DA, delete F1C0, chevron-left F141, undo F54C, alert-outline F02A, home
// F2DC, book F0BA, keyboard F30C, auto-fix F068, settings F493, format-text F284;
// stop F4DB, alert-circle-outline F5D6, film F22F, refresh F450.
const QHash<QString, char32_t>& table() {
    static const QHash<QString, char32_t> symbols{
        {u"exclamationmark.triangle.fill"_s, 0xF026},
        {u"xmark.octagon.fill"_s, 0xF15C},
        {u"info.circle"_s, 0xF2FD},
        {u"xmark"_s, 0xF156},
        {u"chevron.up"_s, 0xF143},
        {u"chevron.down"_s, 0xF140},
        // unfold-more: the up-and-down chevrons of a pop-up button.
        {u"chevron.up.chevron.down"_s, 0xF54F},
        {u"paintbrush"_s, 0xF0E3},
        {u"video.fill"_s, 0xF567},
        // The waveform glyph: the font has no waveform of its own, and its
        // pulse line reads as sound at the sizes the views use.
        {u"waveform"_s, 0xF430},
        {u"arrow.right"_s, 0xF054},
        // open-in-new: the outward arrow of a row that opens a web address.
        {u"arrow.up.right"_s, 0xF3CC},
        // The main window.
        {u"magnifyingglass"_s, 0xF349},
        {u"xmark.circle.fill"_s, 0xF159},
        {u"mic.fill"_s, 0xF36C},
        {u"arrow.down.doc.fill"_s, 0xF220},
        {u"folder.fill.badge.plus"_s, 0xF257},
        {u"play.fill"_s, 0xF40A},
        // The font's play glyph is filled; a paused card's play shows it too.
        {u"play"_s, 0xF40A},
        {u"arrow.clockwise"_s, 0xF450},
        {u"pause.fill"_s, 0xF3E4},
        {u"pause"_s, 0xF3E4},
        {u"tray.full.fill"_s, 0xF2FB},
        {u"bolt.fill"_s, 0xF241},
        {u"square.and.arrow.down.fill"_s, 0xF1DA},
        {u"trash"_s, 0xF1C0},
        {u"chevron.left"_s, 0xF141},
        {u"arrow.uturn.backward"_s, 0xF54C},
        {u"waveform.path.ecg"_s, 0xF430},
        {u"exclamationmark.triangle"_s, 0xF02A},
        // The application's own waveform glyph, drawn from the same pulse.
        {u"murmurscribe.waveform"_s, 0xF430},
        {u"house"_s, 0xF2DC},
        {u"text.book.closed"_s, 0xF0BA},
        {u"book.closed"_s, 0xF0BA},
        {u"character.cursor.ibeam"_s, 0xF284},
        {u"keyboard"_s, 0xF30C},
        {u"sparkles"_s, 0xF068},
        {u"gearshape"_s, 0xF493},
        // The note card's controls.
        {u"stop.fill"_s, 0xF4DB},
        {u"exclamationmark.circle"_s, 0xF5D6},
        {u"film"_s, 0xF22F},
        {u"video"_s, 0xF567},
        // The note card's menus, notices and badges: dots-horizontal F1D8,
        // check F12C, chevron-right F142, folder-outline F256,
        // clipboard-outline F14D, clipboard F147, clock F150,
        // account-multiple F00E, export F207, file-export F21D, pencil F3EB,
        // translate F5CA, music-note-off F38A. The wand is the sparkles'
        // auto-fix glyph.
        {u"ellipsis"_s, 0xF1D8},
        {u"checkmark"_s, 0xF12C},
        {u"chevron.right"_s, 0xF142},
        {u"folder"_s, 0xF256},
        {u"clipboard"_s, 0xF14D},
        {u"clipboard.fill"_s, 0xF147},
        {u"clock"_s, 0xF150},
        {u"person.2"_s, 0xF00E},
        {u"square.and.arrow.up"_s, 0xF207},
        {u"square.and.arrow.up.on.square"_s, 0xF21D},
        {u"pencil"_s, 0xF3EB},
        {u"wand.and.stars"_s, 0xF068},
        {u"translate"_s, 0xF5CA},
        // An audio file that could not be brought in: the crossed-out note.
        {u"waveform.badge.exclamationmark"_s, 0xF38A},
        // The vocabulary page: import F2FA, plus-circle F417, playlist-plus
        // F412 (lines of text with a plus), account F004, wrench F5B7 (the
        // font has no crossed tools) and domain F1D7 (a pair of buildings).
        {u"square.and.arrow.down"_s, 0xF2FA},
        {u"plus.circle.fill"_s, 0xF417},
        {u"text.badge.plus"_s, 0xF412},
        {u"person.fill"_s, 0xF004},
        // account-check: a person with a checkmark.
        {u"person.crop.circle.badge.checkmark"_s, 0xF008},
        {u"wrench.and.screwdriver.fill"_s, 0xF5B7},
        {u"building.2.fill"_s, 0xF1D7},
        // The Screen Recording panels: volume-off F581 (sound crossed out)
        // and account-box F006 (a person on a screen).
        {u"speaker.slash.fill"_s, 0xF581},
        {u"rectangle.inset.filled.and.person.filled"_s, 0xF006},
        // The live panel's capture status: volume-medium F580 (a speaker
        // with two waves), timer-sand F51F, stop-circle-outline F667,
        // history F2DA (a clock in a turning arrow) and volume-off F581 for
        // the crossed-out sound of a silent meeting.
        {u"speaker.wave.2.fill"_s, 0xF580},
        {u"hourglass"_s, 0xF51F},
        {u"stop.circle"_s, 0xF667},
        {u"clock.arrow.circlepath"_s, 0xF2DA},
        {u"waveform.slash"_s, 0xF581},
        // The markers of the live panel and the recording indicator:
        // bookmark-outline F0C3 for the outlined bookmark, bookmark F0C0 for
        // the filled one.
        {u"bookmark"_s, 0xF0C3},
        {u"bookmark.fill"_s, 0xF0C0},
        // A note's page: its menu's copies take the clipboard glyphs, the
        // speaker entries the pair of people, the font size the text glyph,
        // the menu button the dots and the open chat its sparkles.
        {u"ellipsis.circle"_s, 0xF1D8},
        {u"doc.on.doc"_s, 0xF14D},
        {u"doc.on.doc.fill"_s, 0xF147},
        {u"person.2.fill"_s, 0xF00E},
        {u"person.2.badge.plus"_s, 0xF00E},
        {u"person.2.badge.gearshape"_s, 0xF00E},
        {u"text.bubble"_s, 0xF00E},
        {u"textformat.size"_s, 0xF284},
        {u"sparkles.rectangle.stack.fill"_s, 0xF068},
        // The settings page: sync F4E6 for the update check, speedometer
        // F4C5 for the decoding mode, folder F24B for the library folder and
        // filmstrip F230 for audio taken from videos.
        {u"arrow.triangle.2.circlepath"_s, 0xF4E6},
        {u"speedometer"_s, 0xF4C5},
        {u"folder.fill"_s, 0xF24B},
        {u"person.2.wave.2.fill"_s, 0xF00E},
        {u"film.stack"_s, 0xF230},
        // file-document F219 for the acknowledgements.
        {u"doc.text"_s, 0xF219},
        // The copied toast: check-circle F5E0.
        {u"checkmark.circle.fill"_s, 0xF5E0},
        // check-circle-outline.
        {u"checkmark.circle"_s, 0xF5E1},
        // The video player: rotate-left F465 and rotate-right F467 with the
        // seconds drawn inside, message-text F369 and its outline F36A for
        // the subtitles, arrow-expand F616 and arrow-compress F615.
        {u"gobackward.5"_s, 0xF465},
        {u"goforward.15"_s, 0xF467},
        {u"captions.bubble.fill"_s, 0xF369},
        {u"captions.bubble"_s, 0xF36A},
        {u"arrow.up.left.and.arrow.down.right"_s, 0xF616},
        {u"arrow.down.right.and.arrow.up.left"_s, 0xF615},
        // The language dropdown: web F59F for the globe, star F4CE and
        // star-outline F4D2 for pinned and pinnable languages.
        {u"globe"_s, 0xF59F},
        {u"star.fill"_s, 0xF4CE},
        {u"star"_s, 0xF4D2},
        // The sidebar's feedback menu: email-outline F1F0 and file-find F21E;
        // the update badge: arrow-down-bold-circle F047.
        {u"envelope"_s, 0xF1F0},
        {u"doc.text.magnifyingglass"_s, 0xF21E},
        {u"arrow.down.circle.fill"_s, 0xF047},
        // The speech model and system speech cards' retry: the font has no
        // filled circle with a turning arrow, so reload F453 stands in.
        {u"arrow.clockwise.circle.fill"_s, 0xF453},
        // The shortcuts page: wifi-off F5AA for work that stays on this
        // computer, lightbulb-outline F336 for the hint.
        {u"wifi.slash"_s, 0xF5AA},
        {u"lightbulb"_s, 0xF336},
        // The floating recorder's states: microphone-off F36D,
        // clipboard-alert F149, harddisk F2CA, microphone-variant-off F371
        // (the crossed microphone of a start that failed) and block-helper
        // F0AD for the refused permission (the font has no crossed hand).
        {u"mic.slash"_s, 0xF36D},
        {u"doc.on.clipboard"_s, 0xF149},
        {u"externaldrive.badge.exclamationmark"_s, 0xF2CA},
        {u"mic.badge.xmark"_s, 0xF371},
        {u"hand.raised.slash"_s, 0xF0AD},
        // The meeting settings' applications: account-multiple F00E for a
        // group (the font has no group of three), microphone-outline F36E
        // and youtube-play F5C3, a play sign on a filled rectangle.
        {u"person.3.fill"_s, 0xF00E},
        {u"mic"_s, 0xF36E},
        {u"play.rectangle.fill"_s, 0xF5C3},

        // The settings' Feedback & Support rows: stethoscope F4D9, heart F2D1,
        // and the community sites' own marks, discord F66F and reddit F44D.
        {u"stethoscope"_s, 0xF4D9},
        {u"heart"_s, 0xF2D1},
        {u"discord"_s, 0xF66F},
        {u"reddit"_s, 0xF44D},

        // The chat beside a note: format-align-left F262 for the summary,
        // playlist-check F5C7 for the action items, translate F5CA for the
        // translation, file-document F219 for the Markdown copy and
        // arrow-up F05D for sending.
        {u"text.alignleft"_s, 0xF262},
        {u"checklist"_s, 0xF5C7},
        {u"character.book.closed"_s, 0xF5CA},
        {u"text.document"_s, 0xF219},
        {u"arrow.up"_s, 0xF05D},
        // The language model card's Stop button: power F425.
        {u"power"_s, 0xF425},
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
