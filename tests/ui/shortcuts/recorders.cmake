# The key-combination and modifier-key recorders, their rows, and the grabs
# they set aside while listening.
target_sources(shortcuts_tests PRIVATE
    FakeKeyboardKeymap.h
    RecorderFixture.h
    ShortcutRecorderRulesTest.cpp
    ShortcutRecorderButtonModelTest.cpp
    ShortcutRecorderViewModelTest.cpp
    ModifierKeyRecorderButtonModelTest.cpp
    HotKeySuspensionTest.cpp
    XcbKeyboardKeymapTest.cpp
    RecorderBesideWindowShortcut.qml
    ShortcutRecorderViewTest.cpp)
