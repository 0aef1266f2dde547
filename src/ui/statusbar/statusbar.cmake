# The status item's controller: its status text, its system-wide keys and
# its menu.
target_sources(ui PRIVATE
    statusbar/StatusBarController.h statusbar/StatusBarController.cpp
    statusbar/StatusBarHotKeys.h statusbar/StatusBarHotKeys.cpp
    statusbar/StatusBarMeetings.h
    statusbar/StatusBarMenu.h statusbar/StatusBarMenu.cpp
    statusbar/StatusBarTexts.h)
# Qt 6.4's type registrar includes QML_ELEMENT headers by bare file name.
target_include_directories(ui PRIVATE statusbar)
