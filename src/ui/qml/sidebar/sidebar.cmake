# The main window's sidebar: the column, its destination rows with the
# moving highlight, the history filters with their menu, the beta badge, and
# the model and language rows with the model popover.
murmur_qml_files(ui_qml
    QML_FILES
        sidebar/BetaBadge.qml
        sidebar/ExpandableFilterView.qml
        sidebar/FilterSubItemRow.qml
        sidebar/SidebarEntry.qml
        sidebar/SidebarFilterMenu.qml
        sidebar/SidebarItemView.qml
        sidebar/SidebarMenuEntry.qml
        sidebar/SidebarModelEntry.qml
        sidebar/SidebarModelSwitcher.qml
        sidebar/SidebarPulseDot.qml
        sidebar/SidebarView.qml)
