# The "ThirdPartyNotices" folder the acknowledgements page reads: the licence
# texts of what the program links or downloads, copied from the Debian
# packages' copyright files (and the whisper.cpp tree's own licence), with an
# "index.json" that lists them in the order the page shows them. A package
# whose copyright file is not on the build machine is left out of the index.
# The ONNX speech library ships no licence texts: its notices are ours
# (cmake/notices/), followed by the licence text from Debian's common
# licences, and are listed only when the build ships the library.

# Each entry: id|title|source file globs, joined by "+" where the text is
# several files one after the other.
set(_murmur_notices ${CMAKE_CURRENT_LIST_DIR}/notices)
set(MURMUR_THIRD_PARTY_NOTICES
    "whisper-cpp|whisper.cpp · llama.cpp · ggml|${MURMURSCRIBE_VIREVID_SOURCE}/LICENSE")
if(MURMURSCRIBE_HAVE_ONNX_SPEECH_LIBRARY)
    list(APPEND MURMUR_THIRD_PARTY_NOTICES
        "sherpa-onnx|sherpa-onnx|${_murmur_notices}/sherpa-onnx.txt+/usr/share/common-licenses/Apache-2.0"
        "onnxruntime|ONNX Runtime|${_murmur_notices}/onnxruntime.txt"
        "espeak-ng|eSpeak NG|${_murmur_notices}/espeak-ng.txt+/usr/share/common-licenses/GPL-3")
endif()
list(APPEND MURMUR_THIRD_PARTY_NOTICES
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
        list(GET fields 2 patterns)
        string(REPLACE "+" ";" patterns "${patterns}")
        set(parts "")
        foreach(pattern IN LISTS patterns)
            file(GLOB sources LIST_DIRECTORIES false "${pattern}")
            if(NOT sources)
                message(STATUS "Third-party notices: no ${pattern}; ${title} is left out")
                set(parts "")
                break()
            endif()
            list(SORT sources)
            list(GET sources 0 source)
            list(APPEND parts "${source}")
        endforeach()
        if(NOT parts)
            continue()
        endif()
        list(LENGTH parts part_count)
        if(part_count EQUAL 1)
            configure_file("${parts}" "${folder}/${id}.txt" COPYONLY)
        else()
            # Joined beside the build's folder, then copied only when the
            # joined text changed.
            set(joined "${CMAKE_CURRENT_BINARY_DIR}/ThirdPartyNoticeParts/${id}.txt")
            file(WRITE "${joined}" "")
            foreach(part IN LISTS parts)
                set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${part}")
                file(READ "${part}" text)
                file(APPEND "${joined}" "${text}")
            endforeach()
            configure_file("${joined}" "${folder}/${id}.txt" COPYONLY)
        endif()
        string(APPEND index "${separator}  {\"id\": \"${id}\", \"title\": \"${title}\", \"filename\": \"${id}.txt\"}")
        set(separator ",\n")
    endforeach()
    string(APPEND index "\n]\n")
    file(CONFIGURE OUTPUT "${folder}/index.json" CONTENT "${index}" @ONLY)
    # Beside the installed program's "../share/murmurscribe", where the
    # resource locator looks after the build's data folder.
    install(DIRECTORY "${folder}/" DESTINATION share/murmurscribe/ThirdPartyNotices)
endfunction()
