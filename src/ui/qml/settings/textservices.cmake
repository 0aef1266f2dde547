# The Integrations, Translation and AI features sections.
murmur_qml_files(ui_qml
    QML_FILES
        settings/IntegrationsSection.qml
        settings/IntegrationsCommandLineRow.qml
        settings/TranslationSettingsSection.qml
        settings/AIFeaturesSection.qml)
