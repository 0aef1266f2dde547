#include "platform/hotkeys/CarbonKeyCodes.h"

#include <gtest/gtest.h>

// Virtual key codes follow the ANSI keyboard's physical keys, not any order;
// a slip in the table sends a shortcut to a neighbouring key.
TEST(CarbonKeyCodes, mapsAnsiKeysToTheirUnshiftedKeysyms) {
    struct Case {
        quint32 keyCode;
        std::optional<quint32> keysym;
    };
    const Case cases[] = {
        {0, 'a'},      {6, 'z'},      {11, 'b'},     {16, 'y'},     {45, 'n'},      {46, 'm'},
        {18, '1'},     {22, '6'},     {23, '5'},     {25, '9'},     {28, '8'},      {29, '0'},
        {24, '='},     {27, '-'},     {30, ']'},     {33, '['},     {39, '\''},     {41, ';'},
        {42, '\\'},    {43, ','},     {44, '/'},     {47, '.'},     {50, '`'},      {49, ' '},
        {36, 0xff0d},  {48, 0xff09},  {51, 0xff08},  {53, 0xff1b},  {117, 0xffff},  {76, 0xff8d},
        {82, 0xffb0},  {89, 0xffb7},  {91, 0xffb8},  {92, 0xffb9},  {65, 0xffae},
        {122, 0xffbe}, {120, 0xffbf}, {99, 0xffc0},  {109, 0xffc7}, {103, 0xffc8},  {111, 0xffc9},
        {105, 0xffca}, {64, 0xffce},  {90, 0xffd1},
        {115, 0xff50}, {116, 0xff55}, {119, 0xff57}, {121, 0xff56},
        {123, 0xff51}, {124, 0xff53}, {125, 0xff54}, {126, 0xff52},
        // The ISO key, modifier keys and codes without a key.
        {10, std::nullopt}, {52, std::nullopt}, {55, std::nullopt}, {56, std::nullopt},
        {59, std::nullopt}, {63, std::nullopt}, {127, std::nullopt}, {200, std::nullopt},
        {0x10000 + 29, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyCode);
        EXPECT_EQ(keysymOfCarbonKeyCode(c.keyCode), c.keysym);
    }
}
