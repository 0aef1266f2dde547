# The sidebar's foot: the feedback button's copies and the update badge's
# phases, without a window and drawn.
target_sources(sidebar_tests PRIVATE
    FooterFakes.h
    SidebarFeedbackViewModelTest.cpp
    ReportSupportDiagnosticsTest.cpp
    SidebarUpdateBadgeViewModelTest.cpp
    SidebarFooterViewsTest.cpp)
