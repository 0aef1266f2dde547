/*
 * Turns a stored key combination into JSON and back, and into the texts that settings and menus
 * show. Each text starts from the key code, which is looked up first among the named keys and then
 * among the US ANSI characters; a code in neither table gets a numbered name for display and no
 * menu character. The modifier bits are read separately from the key.
 */
#include "state/KeyboardShortcut.h"

#include "platform/statusitem/MenuKeyEquivalent.h"

#include <QJsonValue>
#include <QKeySequence>
#include <QStringList>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

// The modifier bits of the Carbon mask.
constexpr quint32 kCommandKey = 0x100;
constexpr quint32 kShiftKey = 0x200;
constexpr quint32 kOptionKey = 0x800;
constexpr quint32 kControlKey = 0x1000;

// A key with a name of its own, and the character a menu shows for it (the
// control characters, and the function-key characters of the original
// platform's menus).
struct NamedKey {
    quint32 keyCode;
    QStringView name;
    char16_t menuCharacter;
};

constexpr NamedKey kNamedKeys[] = {
    {36, u"Return", 0x000D},  {48, u"Tab", 0x0009},  {49, u"Space", 0x0020}, {51, u"Backspace", 0x0008},
    {53, u"Esc", 0x001B},     {117, u"Delete", 0xF728},
    {123, u"←", 0xF702},      {124, u"→", 0xF703},   {125, u"↓", 0xF701},    {126, u"↑", 0xF700},
    {122, u"F1", 0xF704},     {120, u"F2", 0xF705},  {99, u"F3", 0xF706},    {118, u"F4", 0xF707},
    {96, u"F5", 0xF708},      {97, u"F6", 0xF709},   {98, u"F7", 0xF70A},    {100, u"F8", 0xF70B},
    {101, u"F9", 0xF70C},     {109, u"F10", 0xF70D}, {103, u"F11", 0xF70E},  {111, u"F12", 0xF70F},
    {105, u"F13", 0xF710},    {107, u"F14", 0xF711}, {113, u"F15", 0xF712},  {106, u"F16", 0xF713},
    {64, u"F17", 0xF714},     {79, u"F18", 0xF715},  {80, u"F19", 0xF716},   {90, u"F20", 0xF717},
};

struct AnsiKey {
    quint32 keyCode;
    char16_t character;
};

// The characters of the US ANSI keyboard, letters upper case.
constexpr AnsiKey kAnsiKeys[] = {
    {0, u'A'},   {1, u'S'},  {2, u'D'},  {3, u'F'},   {4, u'H'},  {5, u'G'},  {6, u'Z'},  {7, u'X'},
    {8, u'C'},   {9, u'V'},  {11, u'B'}, {12, u'Q'},  {13, u'W'}, {14, u'E'}, {15, u'R'}, {16, u'Y'},
    {17, u'T'},  {18, u'1'}, {19, u'2'}, {20, u'3'},  {21, u'4'}, {22, u'6'}, {23, u'5'}, {24, u'='},
    {25, u'9'},  {26, u'7'}, {27, u'-'}, {28, u'8'},  {29, u'0'}, {30, u']'}, {31, u'O'}, {32, u'U'},
    {33, u'['},  {34, u'I'}, {35, u'P'}, {37, u'L'},  {38, u'J'}, {39, u'\''}, {40, u'K'}, {41, u';'},
    {42, u'\\'}, {43, u','}, {44, u'/'}, {45, u'N'},  {46, u'M'}, {47, u'.'}, {50, u'`'},
};

// The pointer refers to the constant table, so it stays valid for the whole run; null means the
// key has no name of its own.
const NamedKey* namedKey(quint32 keyCode) {
    for (const NamedKey& key : kNamedKeys) {
        if (key.keyCode == keyCode)
            return &key;
    }
    return nullptr;
}

std::optional<QChar> ansiCharacter(quint32 keyCode) {
    for (const AnsiKey& key : kAnsiKeys) {
        if (key.keyCode == keyCode)
            return QChar(key.character);
    }
    return std::nullopt;
}

std::optional<quint32> unsigned32(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // JSON numbers are doubles, which hold every 32-bit integer exactly. The range is tested
    // before the cast, since casting a double that does not fit is undefined: -1, 36.5 and
    // 4294967296 are all refused, while 36 passes.
    if (number < 0 || number > 4294967295.0 || std::floor(number) != number)
        return std::nullopt;
    return static_cast<quint32>(number);
}

} // namespace

QJsonObject KeyboardShortcut::toJson() const {
    // The casts to qint64 pick one QJsonValue constructor; a quint32 would be ambiguous between
    // several.
    return {{u"keyCode"_s, qint64(keyCode)}, {u"modifierFlags"_s, qint64(modifierFlags)}};
}

std::optional<KeyboardShortcut> KeyboardShortcut::fromJson(const QJsonObject& object) {
    const std::optional<quint32> code = unsigned32(object.value(u"keyCode"_s));
    const std::optional<quint32> flags = unsigned32(object.value(u"modifierFlags"_s));
    // Zero is a valid key code (the A key) and a valid mask, so a missing member is told by the
    // empty optional and not by the value.
    if (!code || !flags)
        return std::nullopt;
    return KeyboardShortcut {*code, *flags};
}

QString KeyboardShortcut::displayText() const {
    // The grab presses Command and Control both as Ctrl, so either bit, or
    // both, is the one Ctrl key; the order is the one Qt's menus show.
    QStringList parts;
    if (modifierFlags & (kCommandKey | kControlKey))
        parts << u"Ctrl"_s;
    if (modifierFlags & kOptionKey)
        parts << u"Alt"_s;
    if (modifierFlags & kShiftKey)
        parts << u"Shift"_s;
    // The key comes last and is always present, so a mask without known bits gives the key's name
    // alone. Key code 40 with mask 0x1100 gives "Ctrl+K", with a single Ctrl for both bits.
    parts << keyDisplayName(keyCode);
    return parts.join(u'+');
}

QString KeyboardShortcut::keyDisplayName(quint32 keyCode) {
    if (const NamedKey* named = namedKey(keyCode))
        return named->name.toString();
    if (std::optional<QChar> ansi = ansiCharacter(keyCode))
        return QString(*ansi);
    // Key code 10, for example, is in neither table and shows as "Key 10".
    return u"Key "_s + QString::number(keyCode);
}

QString KeyboardShortcut::menuKeyEquivalent(quint32 keyCode) {
    if (const NamedKey* named = namedKey(keyCode))
        return QString(QChar(named->menuCharacter));
    // The table holds upper-case letters for display, so a menu's K becomes k here; digits and
    // punctuation are unchanged.
    if (std::optional<QChar> ansi = ansiCharacter(keyCode))
        return QString(ansi->toLower());
    return {};
}

QKeySequence KeyboardShortcut::menuKeySequence() const {
    // The leading :: reaches the free function, which this member of the same name would otherwise
    // hide.
    return ::menuKeySequence(menuKeyEquivalent(keyCode), modifierFlags);
}
