# The shortcuts page: its view model over the key monitor, the grant and the
# shortcut store on fakes, and its view on the offscreen platform.
target_sources(shortcuts_tests PRIVATE
    ShortcutsPageFixture.h
    ShortcutsContentViewModelTest.cpp
    ShortcutsContentViewTest.cpp)
