#pragma once

// Qt 6.4's Qt Quick buttons (every `AbstractButton`: our kit's buttons, rows,
// delegates, menu items, switches) list a Press action for the screen reader
// that does nothing: the templates' own handler only came with Qt 6.5. Once
// installed, before the first window, each such button answers Press and
// Toggle as Space does, through its own key handling, so a checkable one
// toggles, an action triggers and `clicked` follows. Installed once however
// often it is called. GUI thread.
void installQuickButtonAccessiblePress();
