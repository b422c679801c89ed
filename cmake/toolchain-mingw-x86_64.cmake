# Cross-build for Windows x86_64 with Debian's mingw-w64 (posix thread model,
# so std::thread and std::mutex exist; winpthread is linked statically).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(NOMVEX_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${NOMVEX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NOMVEX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER  ${NOMVEX_MINGW_TRIPLET}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${NOMVEX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The x86_64 build is the one that runs: its test programs go through wine64.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
