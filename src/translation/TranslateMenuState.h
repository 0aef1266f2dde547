#pragma once

#include <QString>

// How a note's Translate item looks: shown at all, usable now (not while any
// translation runs), and the saved target that carries the check mark
// (empty when none is saved).
struct TranslateMenuState {
    bool showsTranslate = false;
    bool isEnabled = false;
    QString checkedCode;
    bool operator==(const TranslateMenuState&) const = default;
};
