# `make uninstall`: removes every file (or link) the install listed in its
# manifest, then those of the program's own folders (the "murmurscribe" of
# share/, share/doc/, lib/ and libexec/, and below) that are left empty. Folders the program shares with others
# (bin/, share/applications/, the icon theme) stay, as does anything a file
# list does not name: what the program wrote at run time is the user's.
#   cmake -DMANIFEST=<build>/install_manifest.txt -P MurmurscribeUninstall.cmake
if(NOT EXISTS "${MANIFEST}")
    message(FATAL_ERROR "No ${MANIFEST}: nothing was installed from this build")
endif()
file(STRINGS "${MANIFEST}" _files)
set(_folders "")
foreach(_file IN LISTS _files)
    if(IS_SYMLINK "${_file}" OR EXISTS "${_file}")
        message(STATUS "Removing: ${_file}")
        file(REMOVE "${_file}")
    endif()
    get_filename_component(_folder "${_file}" DIRECTORY)
    while(_folder MATCHES "/(share/doc|share|lib|libexec)/murmurscribe(/.*)?$")
        list(APPEND _folders "${_folder}")
        get_filename_component(_folder "${_folder}" DIRECTORY)
    endwhile()
endforeach()
# Deepest first, so a folder is looked at after what it held.
list(REMOVE_DUPLICATES _folders)
list(SORT _folders ORDER DESCENDING)
foreach(_folder IN LISTS _folders)
    file(GLOB _left "${_folder}/*" "${_folder}/.*")
    if(IS_DIRECTORY "${_folder}" AND NOT IS_SYMLINK "${_folder}" AND NOT _left)
        message(STATUS "Removing: ${_folder}")
        file(REMOVE_RECURSE "${_folder}")
    endif()
endforeach()
