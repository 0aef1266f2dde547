# The status item's controller: its system-wide keys.
target_sources(ui PRIVATE
    statusbar/StatusBarHotKeys.h statusbar/StatusBarHotKeys.cpp)
