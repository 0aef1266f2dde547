# The capability service of the system speech backend: its model, locale
# resolution, probe, installation and reservations on fakes, and the service
# over the real PocketSphinx layers.
murmur_add_test(applespeech_service_tests
    SOURCES
        AppleSpeechCapabilitySnapshotTest.cpp
        AppleSpeechAssetStateHistoryTest.cpp AppleSpeechTransientAssetPolicyTest.cpp AppleSpeechCapabilityReasonMessageTest.cpp
        AppleSpeechLocaleResolutionTest.cpp
        AppleSpeechReservationLRUTest.cpp
        AppleSpeechCapabilityServiceTest.cpp
        AppleSpeechCapabilityServiceInstallationTest.cpp
        AppleSpeechCapabilityServiceReservationTest.cpp
        AppleSpeechPocketSphinxCapabilityTest.cpp
    LINKS
        applespeech_service
        platform_speech_assets
        QCoro6::Core)
