# The main window's sidebar: its destinations with the selection highlight's
# rules, the history filters with their counts and menus, and the version
# link.
target_sources(ui PRIVATE
    sidebar/SidebarAbout.h
    sidebar/SidebarTexts.h
    sidebar/SidebarViewModel.h sidebar/SidebarViewModel.cpp)
# Qt 6.4's type registrar includes QML_ELEMENT headers by bare file name.
target_include_directories(ui PRIVATE sidebar)
