# The Feedback & Support section and the acknowledgements page.
target_sources(ui PRIVATE
    settings/FeedbackSettingsViewModel.h settings/FeedbackSettingsViewModel.cpp
    settings/AcknowledgementsViewModel.h settings/AcknowledgementsViewModel.cpp
    settings/AcknowledgementNotices.h settings/AcknowledgementNotices.cpp
    settings/LicenseNotices.h settings/LicenseNotices.cpp
    settings/SupportSettingsTexts.h)
