# The shortcut recorders: the key-combination recorder with its two rows,
# the hold-to-record key recorder, and the shortcuts page they sit on.
target_sources(ui PRIVATE
    shortcuts/ShortcutRecorderTexts.h
    shortcuts/ShortcutRecorderRules.h shortcuts/ShortcutRecorderRules.cpp
    shortcuts/ShortcutRecorderButtonModel.h shortcuts/ShortcutRecorderButtonModel.cpp
    shortcuts/ShortcutRecorderViewModel.h shortcuts/ShortcutRecorderViewModel.cpp
    shortcuts/ModifierKeyRecorderButtonModel.h shortcuts/ModifierKeyRecorderButtonModel.cpp
    shortcuts/ShortcutsPageTexts.h
    shortcuts/ShortcutsContentViewModel.h shortcuts/ShortcutsContentViewModel.cpp
    shortcuts/ShortcutsPageFactory.h shortcuts/ShortcutsPageFactory.cpp)
# Qt 6.4's type registrar includes QML_ELEMENT headers by bare file name.
target_include_directories(ui PRIVATE shortcuts)
