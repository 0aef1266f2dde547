# The "ThirdPartyNotices" folder the acknowledgements page reads: the licence
# texts of what the program links or downloads, copied from the Debian
# packages' copyright files (and the whisper.cpp tree's own licence), with an
# "index.json" that lists them in the order the page shows them. A package
# whose copyright file is not on the build machine is left out of the index.

# Each entry: id|title|source file glob.
set(MURMUR_THIRD_PARTY_NOTICES
    "whisper-cpp|whisper.cpp · llama.cpp · ggml|${MURMURSCRIBE_VIREVID_SOURCE}/LICENSE"
    "qt|Qt 6|/usr/share/doc/libqt6core6/copyright"
    "ffmpeg|FFmpeg|/usr/share/doc/libavcodec[0-9]*/copyright"
    "pocketsphinx|PocketSphinx|/usr/share/doc/libpocketsphinx[0-9]*/copyright"
    "pocketsphinx-en-us|CMU Sphinx US English models|/usr/share/doc/pocketsphinx-en-us/copyright"
    "apertium|Apertium|/usr/share/doc/libapertium[0-9]*/copyright"
    "opencc|OpenCC|/usr/share/doc/libopencc[0-9]*/copyright"
    "marisa|MARISA|/usr/share/doc/libmarisa[0-9]*/copyright"
    "qcoro|QCoro|/usr/share/doc/libqcoro6core[0-9]*/copyright"
    "icu|ICU|/usr/share/doc/libicu[0-9]*/copyright"
    "libsodium|libsodium|/usr/share/doc/libsodium[0-9]*/copyright"
    "openssl|OpenSSL|/usr/share/doc/libssl[0-9]*/copyright"
    "fftw|FFTW|/usr/share/doc/libfftw3-single3/copyright"
    "openblas|OpenBLAS|/usr/share/doc/libopenblas0/copyright"
    "pulseaudio|PulseAudio client library|/usr/share/doc/libpulse0/copyright"
    "libplist|libplist|/usr/share/doc/libplist[0-9]*/copyright"
    "zlib|zlib|/usr/share/doc/zlib1g/copyright"
    "at-spi|AT-SPI|/usr/share/doc/libatspi2.0-0/copyright")

# Fills `folder` at configure time; configure_file copies a text again only
# when its source changed, so a rebuild touches nothing.
function(murmur_ship_third_party_notices folder)
    set(index "[\n")
    set(separator "")
    foreach(entry IN LISTS MURMUR_THIRD_PARTY_NOTICES)
        string(REPLACE "|" ";" fields "${entry}")
        list(GET fields 0 id)
        list(GET fields 1 title)
        list(GET fields 2 pattern)
        file(GLOB sources LIST_DIRECTORIES false "${pattern}")
        if(NOT sources)
            message(STATUS "Third-party notices: no ${pattern}; ${title} is left out")
            continue()
        endif()
        list(SORT sources)
        list(GET sources 0 source)
        configure_file("${source}" "${folder}/${id}.txt" COPYONLY)
        string(APPEND index "${separator}  {\"id\": \"${id}\", \"title\": \"${title}\", \"filename\": \"${id}.txt\"}")
        set(separator ",\n")
    endforeach()
    string(APPEND index "\n]\n")
    file(CONFIGURE OUTPUT "${folder}/index.json" CONTENT "${index}" @ONLY)
    # Beside the installed program's "../share/murmurscribe", where the
    # resource locator looks after the build's data folder.
    install(DIRECTORY "${folder}/" DESTINATION share/murmurscribe/ThirdPartyNotices)
endfunction()
