# The shortcut recorders: the key-combination recorder with its two rows,
# and the hold-to-record key recorder.
target_sources(ui PRIVATE
    shortcuts/ShortcutRecorderTexts.h
    shortcuts/ShortcutRecorderRules.h shortcuts/ShortcutRecorderRules.cpp
    shortcuts/ShortcutRecorderButtonModel.h shortcuts/ShortcutRecorderButtonModel.cpp
    shortcuts/ShortcutRecorderViewModel.h shortcuts/ShortcutRecorderViewModel.cpp
    shortcuts/ModifierKeyRecorderButtonModel.h shortcuts/ModifierKeyRecorderButtonModel.cpp)
# Qt 6.4's type registrar includes QML_ELEMENT headers by bare file name.
target_include_directories(ui PRIVATE shortcuts)
