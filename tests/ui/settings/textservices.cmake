# The Integrations, Translation and AI features sections.
target_sources(settings_tests PRIVATE
    IntegrationsSettingsViewModelTest.cpp
    TextServicesSettingsViewModelTest.cpp
    TextServicesSettingsViewTest.cpp)
