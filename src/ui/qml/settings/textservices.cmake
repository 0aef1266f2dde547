# The Integrations, Translation and AI features sections.
qt_target_qml_sources(ui_qml
    QML_FILES
        settings/IntegrationsSection.qml
        settings/IntegrationsCommandLineRow.qml
        settings/TranslationSettingsSection.qml
        settings/AIFeaturesSection.qml)
