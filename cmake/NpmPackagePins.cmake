# What the build shares with scripts/fetch-npm-package.sh: the pins files
# (package, version, sha512 integrity, the folder unpacked) and the cache the
# setup script unpacks the pinned packages into.

# Sets <prefix>_<key> for each "key=value" line of `file`, and reconfigures
# when the file changes.
function(murmur_read_npm_pins file prefix)
    file(STRINGS ${file} pins REGEX "^[a-z]+=")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
    foreach(pin IN LISTS pins)
        string(REGEX MATCH "^([a-z]+)=(.*)$" _ "${pin}")
        set(${prefix}_${CMAKE_MATCH_1} "${CMAKE_MATCH_2}" PARENT_SCOPE)
    endforeach()
endfunction()

# The user's cache folder of the setup script's packages, by the script's
# own rule.
function(murmur_npm_package_cache result)
    if(DEFINED ENV{MURMURSCRIBE_CACHE})
        set(${result} "$ENV{MURMURSCRIBE_CACHE}" PARENT_SCOPE)
    elseif(DEFINED ENV{XDG_CACHE_HOME})
        set(${result} "$ENV{XDG_CACHE_HOME}/murmurscribe" PARENT_SCOPE)
    else()
        set(${result} "$ENV{HOME}/.cache/murmurscribe" PARENT_SCOPE)
    endif()
endfunction()
