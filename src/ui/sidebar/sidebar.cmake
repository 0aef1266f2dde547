# The main window's sidebar: its destinations with the selection highlight's
# rules, the history filters with their counts and menus, and the version
# link, and the model and language rows with the model popover.
target_sources(ui PRIVATE
    sidebar/SidebarAbout.h
    sidebar/SidebarTexts.h
    sidebar/SidebarViewModel.h sidebar/SidebarViewModel.cpp
    sidebar/ModelSwitcherTexts.h
    sidebar/SidebarModelSwitcherViewModel.h sidebar/SidebarModelSwitcherViewModel.cpp)
# Qt 6.4's type registrar includes QML_ELEMENT headers by bare file name.
target_include_directories(ui PRIVATE sidebar)
