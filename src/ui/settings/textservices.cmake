# The Integrations, Translation and AI features sections.
target_sources(ui PRIVATE
    settings/TextServicesSettingsTexts.h
    settings/IntegrationsSettingsViewModel.h settings/IntegrationsSettingsViewModel.cpp
    settings/TranslationSettingsViewModel.h settings/TranslationSettingsViewModel.cpp
    settings/AIFeaturesSettingsViewModel.h settings/AIFeaturesSettingsViewModel.cpp)
