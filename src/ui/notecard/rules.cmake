# The card's rules for its notices, menus, header, title and screen-reader
# actions, as values the views show.
target_sources(ui PRIVATE
    notecard/NoteCardAccessibilityActions.h notecard/NoteCardAccessibilityActions.cpp
    notecard/NoteCardHeader.h notecard/NoteCardHeader.cpp
    notecard/NoteCardMenuTexts.h
    notecard/NoteCardMenus.h notecard/NoteCardMenus.cpp
    notecard/NoteCardNotices.h notecard/NoteCardNotices.cpp)
# The menus list the export formats.
target_link_libraries(ui PUBLIC export)
