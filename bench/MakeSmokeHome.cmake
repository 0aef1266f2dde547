# Makes a benchmark's smoke-run home empty: `cmake -DHOME=<folder> -P MakeSmokeHome.cmake`.
file(REMOVE_RECURSE "${HOME}")
file(MAKE_DIRECTORY "${HOME}")
