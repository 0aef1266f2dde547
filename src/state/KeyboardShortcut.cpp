#include "state/KeyboardShortcut.h"

#include <QJsonValue>
#include <QStringList>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

struct NamedKey {
    quint32 keyCode;
    QStringView name;
};

constexpr NamedKey kNamedKeys[] = {
    {36, u"Return"},   {48, u"Tab"},  {49, u"Space"}, {51, u"Delete"}, {53, u"Esc"},  {117, u"Fwd Delete"},
    {123, u"←"},       {124, u"→"},   {125, u"↓"},    {126, u"↑"},
    {122, u"F1"},      {120, u"F2"},  {99, u"F3"},    {118, u"F4"},    {96, u"F5"},   {97, u"F6"},
    {98, u"F7"},       {100, u"F8"},  {101, u"F9"},   {109, u"F10"},   {103, u"F11"}, {111, u"F12"},
    {105, u"F13"},     {107, u"F14"}, {113, u"F15"},  {106, u"F16"},   {64, u"F17"},  {79, u"F18"},
    {80, u"F19"},      {90, u"F20"},
};

// The characters of the US ANSI keyboard, upper case.
constexpr NamedKey kAnsiKeys[] = {
    {0, u"A"},   {1, u"S"},  {2, u"D"},  {3, u"F"},   {4, u"H"},  {5, u"G"},  {6, u"Z"},  {7, u"X"},
    {8, u"C"},   {9, u"V"},  {11, u"B"}, {12, u"Q"},  {13, u"W"}, {14, u"E"}, {15, u"R"}, {16, u"Y"},
    {17, u"T"},  {18, u"1"}, {19, u"2"}, {20, u"3"},  {21, u"4"}, {22, u"6"}, {23, u"5"}, {24, u"="},
    {25, u"9"},  {26, u"7"}, {27, u"-"}, {28, u"8"},  {29, u"0"}, {30, u"]"}, {31, u"O"}, {32, u"U"},
    {33, u"["},  {34, u"I"}, {35, u"P"}, {37, u"L"},  {38, u"J"}, {39, u"'"}, {40, u"K"}, {41, u";"},
    {42, u"\\"}, {43, u","}, {44, u"/"}, {45, u"N"},  {46, u"M"}, {47, u"."}, {50, u"`"},
};

template <std::size_t N>
std::optional<QString> nameIn(const NamedKey (&table)[N], quint32 keyCode) {
    for (const NamedKey& key : table) {
        if (key.keyCode == keyCode)
            return key.name.toString();
    }
    return std::nullopt;
}

std::optional<quint32> unsigned32(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number < 0 || number > 4294967295.0 || std::floor(number) != number)
        return std::nullopt;
    return static_cast<quint32>(number);
}

} // namespace

QJsonObject KeyboardShortcut::toJson() const {
    return {{u"keyCode"_s, qint64(keyCode)}, {u"modifierFlags"_s, qint64(modifierFlags)}};
}

std::optional<KeyboardShortcut> KeyboardShortcut::fromJson(const QJsonObject& object) {
    const std::optional<quint32> code = unsigned32(object.value(u"keyCode"_s));
    const std::optional<quint32> flags = unsigned32(object.value(u"modifierFlags"_s));
    if (!code || !flags)
        return std::nullopt;
    return KeyboardShortcut {*code, *flags};
}

QString KeyboardShortcut::displayText() const {
    QStringList parts;
    if (modifierFlags & 0x100)
        parts << u"⌘"_s;
    if (modifierFlags & 0x200)
        parts << u"⇧"_s;
    if (modifierFlags & 0x800)
        parts << u"⌥"_s;
    if (modifierFlags & 0x1000)
        parts << u"⌃"_s;
    parts << keyDisplayName(keyCode);
    return parts.join(u' ');
}

QString KeyboardShortcut::keyDisplayName(quint32 keyCode) {
    if (std::optional<QString> named = nameIn(kNamedKeys, keyCode))
        return *named;
    if (std::optional<QString> ansi = nameIn(kAnsiKeys, keyCode))
        return *ansi;
    return u"Key "_s + QString::number(keyCode);
}
