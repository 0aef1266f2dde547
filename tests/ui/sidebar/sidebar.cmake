# The sidebar: its destinations, selection, history filters and version
# link, without a window and drawn.
target_sources(sidebar_tests PRIVATE
    SidebarFixture.h
    SidebarWindowHarness.h
    NavigationItemTest.cpp
    SidebarViewModelTest.cpp
    SidebarViewTest.cpp
    ModelSwitcherFixture.h
    SidebarModelSwitcherViewModelTest.cpp
    SidebarModelSwitcherViewTest.cpp)
