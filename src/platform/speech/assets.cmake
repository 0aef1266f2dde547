# The locales of the system speech transcriber and their assets over the
# PocketSphinx models that Debian packages install. Only files are looked at
# here, so the decoder library is not linked.
murmur_add_library(platform_speech_assets
    SOURCES
        PocketSphinxSpeechLocales.cpp
        PocketSphinxSpeechAssetInventory.cpp
        SpeechAssetError.cpp
    LINKS
        core
        platform
        QCoro6::Core
        Qt6::Core)
target_compile_definitions(platform_speech_assets PRIVATE
    MURMUR_POCKETSPHINX_MODELDIR="${MURMUR_POCKETSPHINX_MODELDIR}")
