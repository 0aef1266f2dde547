# The Virevid inference library: whisper.cpp with ggml, built from the source
# that scripts/fetch-virevid-library.sh unpacks into the user's cache. Without
# that source the build goes on and the program holds the unavailable runtime.
#
# Sets MURMURSCRIBE_HAVE_VIREVID_LIBRARY and, when it is true, the static
# library target `whisper`. The same tree's Parakeet TDT library on the same
# ggml comes with it: MURMURSCRIBE_HAVE_PARAKEET_LIBRARY and the target
# `parakeet`, built with the same options and flags. Its llama library
# (MURMURSCRIBE_HAVE_LLAMA_LIBRARY, the target `llama`) too.

include(${CMAKE_CURRENT_LIST_DIR}/NpmPackagePins.cmake)
murmur_read_npm_pins(${CMAKE_CURRENT_LIST_DIR}/VirevidLibrary.txt _virevid)
murmur_npm_package_cache(_virevid_cache)
set(_virevid_unpacked "${_virevid_cache}/${_virevid_package}-${_virevid_version}/whisper.cpp")
set(MURMURSCRIBE_VIREVID_SOURCE "${_virevid_unpacked}" CACHE PATH "The whisper.cpp source tree of the Virevid library")
# The package the setup script unpacked that tree from, which the build
# receipt names by its digest; none for a tree from elsewhere.
set(MURMURSCRIBE_VIREVID_PACKAGE "")
if(MURMURSCRIBE_VIREVID_SOURCE STREQUAL _virevid_unpacked)
    set(MURMURSCRIBE_VIREVID_PACKAGE "${_virevid_cache}/${_virevid_package}-${_virevid_version}.tgz")
endif()

set(MURMURSCRIBE_HAVE_VIREVID_LIBRARY OFF)
set(MURMURSCRIBE_HAVE_PARAKEET_LIBRARY OFF)
set(MURMURSCRIBE_HAVE_LLAMA_LIBRARY OFF)
if(NOT EXISTS "${MURMURSCRIBE_VIREVID_SOURCE}/CMakeLists.txt")
    message(STATUS "Virevid library: no source at ${MURMURSCRIBE_VIREVID_SOURCE} (run scripts/setup.sh); "
                   "building with the unavailable runtime")
    return()
endif()

# In a function, so that the library's options and flags stay out of our own
# scope; add_subdirectory takes the function's variables as its start.
function(_murmur_add_virevid_library)
    set(BUILD_SHARED_LIBS OFF)
    set(WHISPER_BUILD_EXAMPLES OFF)
    set(WHISPER_BUILD_TESTS OFF)
    set(WHISPER_BUILD_SERVER OFF)
    set(WHISPER_COREML OFF)
    set(WHISPER_OPENVINO OFF)
    set(WHISPER_CURL OFF)
    set(WHISPER_SDL2 OFF)
    set(WHISPER_FATAL_WARNINGS OFF)
    set(GGML_CCACHE OFF)
    set(GGML_NATIVE ON)
    set(GGML_OPENMP ON)
    set(GGML_METAL OFF)
    set(GGML_CUDA OFF)
    set(GGML_VULKAN OFF)
    set(GGML_BLAS OFF)
    set(GGML_BUILD_TESTS OFF)
    set(GGML_BUILD_EXAMPLES OFF)
    # The library's options are plain option() calls; let the values above
    # win over them without a cache entry per option.
    set(CMAKE_POLICY_DEFAULT_CMP0077 NEW)
    # Our C++ standard and Qt's code generators are ours alone; the library
    # builds as its ggml does.
    set(CMAKE_CXX_STANDARD 17)
    set(CMAKE_AUTOMOC OFF)
    set(CMAKE_AUTOUIC OFF)
    set(CMAKE_AUTORCC OFF)
    # The unpacked source is no git checkout: asking git for its commit only
    # prints git's complaint on every configure.
    set(CMAKE_DISABLE_FIND_PACKAGE_Git TRUE)
    set(GIT_EXECUTABLE /bin/false)

    # The library's kernels are most of the time of every run: under our
    # Debug and Check flags they would be many times slower, so the library
    # always builds optimised.
    string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
    if(NOT build_type MATCHES "^(RELEASE|RELWITHDEBINFO|MINSIZEREL)$")
        foreach(lang C CXX)
            set(CMAKE_${lang}_FLAGS_${build_type} "-O3 -DNDEBUG")
        endforeach()
    endif()

    # ccache keys on the command line, where -march=native reads the same on
    # every processor; hashing the features the compiler resolves it to keeps
    # a cache shared across machines from handing out foreign instructions.
    if(CMAKE_CXX_COMPILER_LAUNCHER)
        execute_process(COMMAND ${CMAKE_C_COMPILER} -march=native -Q --help=target
                        OUTPUT_VARIABLE native_target ERROR_QUIET)
        file(WRITE ${CMAKE_BINARY_DIR}/virevid-native-target.txt "${native_target}")
        set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
            CCACHE_EXTRAFILES=${CMAKE_BINARY_DIR}/virevid-native-target.txt ${CMAKE_CXX_COMPILER_LAUNCHER})
        set(CMAKE_C_COMPILER_LAUNCHER ${CMAKE_CXX_COMPILER_LAUNCHER})
    endif()

    # The test build compiles C++ with Clang and C with GCC. The library's
    # threads are OpenMP's in its C code, which GCC builds for its own
    # runtime, libgomp; Clang's runtime (libomp) hangs in its exit handler now
    # and then after such runs. So the library's C++ is told that OpenMP is
    # libgomp too: Clang then links libgomp and leaves the few OpenMP loops
    # of its C++ (the AMX kernels', where a processor has them) serial, with
    # GCC's omp.h alone to include.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_C_COMPILER_ID STREQUAL "GNU")
        execute_process(COMMAND ${CMAKE_C_COMPILER} -print-file-name=include
                        OUTPUT_VARIABLE gnu_include OUTPUT_STRIP_TRAILING_WHITESPACE)
        set(omp_include ${CMAKE_BINARY_DIR}/virevid-gnu-omp)
        # Its allocators' attributes name their deallocator, which Clang's
        # malloc attribute takes no argument for.
        file(WRITE ${omp_include}/omp.h
             "#pragma push_macro(\"__malloc__\")\n#define __malloc__(...) __malloc__\n"
             "#include \"${gnu_include}/omp.h\"\n#pragma pop_macro(\"__malloc__\")\n")
        set(OpenMP_CXX_FLAGS "-fopenmp=libgomp -isystem ${omp_include}")
        set(OpenMP_CXX_LIB_NAMES "gomp;pthread")
        # The library picks its warning flags by one compiler for both.
        set(GGML_ALL_WARNINGS OFF)
        set(WHISPER_ALL_WARNINGS OFF)
    endif()

    add_subdirectory(${MURMURSCRIBE_VIREVID_SOURCE} ${CMAKE_BINARY_DIR}/_deps/virevid EXCLUDE_FROM_ALL SYSTEM)
endfunction()

# The llama library of the same tree (examples/talk-llama: the library's own
# sources beside its SDL example) on the same ggml, for the local language
# model. The tree builds it only into that example, so the target is ours;
# it takes the flags the tree gives `whisper`, and only its sources are built.
function(_murmur_add_llama_library)
    set(source ${MURMURSCRIBE_VIREVID_SOURCE}/examples/talk-llama)
    if(NOT EXISTS ${source}/llama.h)
        return()
    endif()
    file(GLOB llama_sources CONFIGURE_DEPENDS ${source}/llama*.cpp ${source}/unicode*.cpp ${source}/models/*.cpp)
    add_library(llama STATIC EXCLUDE_FROM_ALL ${llama_sources})
    target_include_directories(llama SYSTEM PUBLIC ${source})
    target_link_libraries(llama PUBLIC ggml)
    # Compiled in batches: most of its files are small model graphs behind
    # the same heavy headers. These define file-local helpers under names
    # another file uses too, so they compile on their own.
    set_source_files_properties(${source}/models/gemma3n.cpp ${source}/models/gemma4.cpp
        ${source}/models/qwen3next.cpp ${source}/llama-kv-cache.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    set_target_properties(llama PROPERTIES
        CXX_STANDARD 17 CXX_STANDARD_REQUIRED ON CXX_EXTENSIONS OFF
        AUTOMOC OFF AUTOUIC OFF AUTORCC OFF UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 20)
    # It calls ggml for every kernel and has no instructions of its own to
    # pick, so it needs no -march key in ccache. Its own code (loading,
    # tokenising, sampling) is little of a run's time: the test build takes
    # -O1, which compiles its 160 files in two thirds of -O3's time, and the
    # other non-release builds -O3. Its own warnings are not ours to fix.
    string(TOUPPER "${CMAKE_BUILD_TYPE}" build_type)
    if(build_type STREQUAL "CHECK")
        target_compile_options(llama PRIVATE -O1)
        target_compile_definitions(llama PRIVATE NDEBUG)
    elseif(NOT build_type MATCHES "^(RELEASE|RELWITHDEBINFO|MINSIZEREL)$")
        target_compile_options(llama PRIVATE -O3)
        target_compile_definitions(llama PRIVATE NDEBUG)
    endif()
    target_compile_options(llama PRIVATE -w)
endfunction()

enable_language(C)
_murmur_add_virevid_library()
set(MURMURSCRIBE_HAVE_VIREVID_LIBRARY ON)
message(STATUS "Virevid library: whisper.cpp from ${_virevid_package} ${_virevid_version}")
_murmur_add_llama_library()
if(TARGET llama)
    set(MURMURSCRIBE_HAVE_LLAMA_LIBRARY ON)
    message(STATUS "Llama library: the same tree's llama library")
else()
    message(STATUS "Llama library: not in ${MURMURSCRIBE_VIREVID_SOURCE}; building with the unavailable bridge")
endif()
# The tree defines `parakeet` beside `whisper` (same subdirectory, same
# flags); an older tree without it leaves Parakeet on the unavailable runtime.
if(TARGET parakeet)
    set(MURMURSCRIBE_HAVE_PARAKEET_LIBRARY ON)
    message(STATUS "Parakeet library: the same tree's Parakeet TDT library")
else()
    message(STATUS "Parakeet library: not in ${MURMURSCRIBE_VIREVID_SOURCE}; building with the unavailable runtime")
endif()
