# The Feedback & Support section and the acknowledgements page.
target_sources(ui PRIVATE
    settings/FeedbackSettingsViewModel.h settings/FeedbackSettingsViewModel.cpp
    settings/AcknowledgementsViewModel.h settings/AcknowledgementsViewModel.cpp)
