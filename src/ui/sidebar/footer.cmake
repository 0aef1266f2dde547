# The sidebar's foot: the feedback button with its support copies and the
# update badge with its download ring.
target_sources(ui PRIVATE
    sidebar/FooterTexts.h
    sidebar/SidebarFeedbackViewModel.h sidebar/SidebarFeedbackViewModel.cpp
    sidebar/SidebarUpdateBadgeViewModel.h sidebar/SidebarUpdateBadgeViewModel.cpp
    sidebar/SupportDiagnostics.h
    sidebar/ReportSupportDiagnostics.h sidebar/ReportSupportDiagnostics.cpp
    sidebar/UpdateBadgeActions.h)
