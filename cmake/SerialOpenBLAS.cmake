# OpenBLAS as the program runs it: Debian's serial build (libopenblas0-serial).
# Everything that multiplies through BLAS runs its products on its caller's
# thread (the diarizer holds OpenBLAS to one thread; PocketSphinx's own BLAS
# calls are small), so the pthreads build the alternatives system picks by
# default only cost a thread per core, started and spinning at every launch.
#
# murmur_serial_blas compiles against OpenBLAS's headers (the same release as
# the serial library) and links the serial build's three libraries by their
# full paths, so that they are the linking program's own direct needs, found
# through the build's RPATH before the system folders: PocketSphinx's
# libblas.so.3 and liblapack.so.3, needed only through its base library, are
# then the ones already loaded under those names, which the pthreads build's
# own copies could not be, as they need its thread symbols.
include_guard(GLOBAL)

find_package(PkgConfig REQUIRED)
pkg_check_modules(MURMUR_OPENBLAS_HEADERS REQUIRED IMPORTED_TARGET GLOBAL openblas)

set(MURMUR_SERIAL_OPENBLAS_DIR "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/openblas-serial"
    CACHE PATH "The folder of Debian's serial OpenBLAS build")
add_library(murmur_serial_blas INTERFACE)
target_include_directories(murmur_serial_blas SYSTEM INTERFACE
    $<TARGET_PROPERTY:PkgConfig::MURMUR_OPENBLAS_HEADERS,INTERFACE_INCLUDE_DIRECTORIES>)
# Kept as needs although the program calls none of BLAS and LAPACK itself.
target_link_libraries(murmur_serial_blas INTERFACE "-Wl,--push-state,--no-as-needed")
foreach(_soname IN ITEMS libopenblas.so.0 libblas.so.3 liblapack.so.3)
    if(NOT EXISTS "${MURMUR_SERIAL_OPENBLAS_DIR}/${_soname}")
        message(FATAL_ERROR "No ${_soname} in ${MURMUR_SERIAL_OPENBLAS_DIR}: install libopenblas0-serial "
                            "(scripts/setup.sh)")
    endif()
    string(MAKE_C_IDENTIFIER "${_soname}" _name)
    add_library(MurmurSerialBlas::${_name} SHARED IMPORTED GLOBAL)
    set_target_properties(MurmurSerialBlas::${_name} PROPERTIES
        IMPORTED_LOCATION "${MURMUR_SERIAL_OPENBLAS_DIR}/${_soname}"
        IMPORTED_SONAME ${_soname})
    target_link_libraries(murmur_serial_blas INTERFACE MurmurSerialBlas::${_name})
endforeach()
target_link_libraries(murmur_serial_blas INTERFACE "-Wl,--pop-state")
