# The capability model of the system speech backend (its values, errors and
# settings keys, which the app-wide state holds too), and the capability
# service over it: locale resolution, probe, asset installation, and the
# reservation order, gate and eviction.
murmur_add_library(applespeech_capability
    SOURCES
        AppleSpeechAssetStateHistory.cpp
        AppleSpeechCapabilityError.cpp
        AppleSpeechCapabilityReasonMessage.cpp
        AppleSpeechCapabilitySnapshot.cpp
        AppleSpeechSettings.cpp
        AppleSpeechTransientAssetPolicy.cpp
    LINKS
        core
        platform
        text_base
        Qt6::Core)

murmur_add_library(applespeech_service
    SOURCES
        AppleSpeechCapabilityService.cpp
        AppleSpeechCapabilityServiceInstallation.cpp
        AppleSpeechCapabilityServiceReservations.cpp
        AppleSpeechLocaleResolution.cpp
        AppleSpeechLocaleResolutionLog.cpp
        AppleSpeechReservationEviction.cpp
        AppleSpeechReservationLRU.cpp
        AppleSpeechReservationOps.cpp
    LINKS
        applespeech_capability
        platform_speech_assets
        core
        text_base
        PkgConfig::ICU
        QCoro6::Core
        Qt6::Core)
