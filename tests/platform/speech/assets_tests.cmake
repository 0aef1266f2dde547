# The locales and assets of the system speech engine over PocketSphinx
# models, on folders the tests lay out and on the installed model.
murmur_add_test(platform_speech_assets_tests
    SOURCES
        PocketSphinxSpeechLocalesTest.cpp
        PocketSphinxSpeechAssetInventoryTest.cpp
    LINKS
        platform_speech_assets
        QCoro6::Core)
