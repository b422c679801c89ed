# Project-wide settings: warnings, sanitizers, Windows static runtime and the
# cross-built libraries' location.

if(WIN32)
    set(NOMVEX_TARGET windows)
else()
    set(NOMVEX_TARGET posix)
endif()

add_library(nomvex_warnings INTERFACE)
target_compile_options(nomvex_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wcast-align
    -Wunused -Woverloaded-virtual -Wdouble-promotion
    -Wformat=2 -Wimplicit-fallthrough)
if(NOT WIN32)
    # COM interfaces have no virtual destructors by design; Windows' own
    # headers would trip this warning in every implementation.
    target_compile_options(nomvex_warnings INTERFACE -Wnon-virtual-dtor)
endif()

if(NOMVEX_SANITIZE AND NOT WIN32)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

if(WIN32)
    # Only system DLLs may be imported: libstdc++, libgcc and winpthread go in statically.
    add_link_options(-static-libgcc -static-libstdc++ -static)
    add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX UNICODE _UNICODE _WIN32_WINNT=0x0501)
    if(NOT DEFINED NOMVEX_CACHE)
        if(DEFINED ENV{NOMVEX_CACHE})
            set(NOMVEX_CACHE $ENV{NOMVEX_CACHE})
        else()
            set(NOMVEX_CACHE $ENV{HOME}/.cache/nomvex)
        endif()
    endif()
    set(NOMVEX_DEPS_DIR ${NOMVEX_CACHE}/deps/${CMAKE_SYSTEM_PROCESSOR})
    list(APPEND CMAKE_FIND_ROOT_PATH ${NOMVEX_DEPS_DIR}/libxml2)
endif()

if(WIN32)
    # Linked into every shipped program (as objects, so the linker sees them
    # before kernel32's import library): the imports that would keep them
    # from loading on Windows XP and Server 2003, answered by the program.
    add_library(nomvex_server2003_imports OBJECT
        ${CMAKE_CURRENT_LIST_DIR}/../compat/windows/TickCount64.cpp)
    target_link_libraries(nomvex_server2003_imports PRIVATE nomvex_warnings)
endif()

option(NOMVEX_SHIP_STRIPPED
    "Ship files without symbols, keeping them in <file>.debug in the build tree" OFF)

# Copies a built file into the package folder of a Windows preset. Stripped
# (NOMVEX_SHIP_STRIPPED, the win32 preset), the shipped file loses its symbol
# table and the DWARF that the static C++ runtime brings; both stay in
# <build dir>/<file>.debug, which the file names in its .gnu_debuglink
# section (gdb finds them when the two lie side by side).
function(nomvex_ship target)
    if(NOMVEX_DIST_DIR)
        set_target_properties(${target} PROPERTIES
            RUNTIME_OUTPUT_DIRECTORY ${NOMVEX_DIST_DIR})
    endif()
    if(NOMVEX_SHIP_STRIPPED)
        set(symbols ${CMAKE_CURRENT_BINARY_DIR}/$<TARGET_FILE_NAME:${target}>.debug)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${symbols}
            COMMAND ${CMAKE_STRIP} --strip-all $<TARGET_FILE:${target}>
            COMMAND ${CMAKE_OBJCOPY} --add-gnu-debuglink=${symbols} $<TARGET_FILE:${target}>
            COMMENT "Stripping ${target} (its symbols stay in the build tree)"
            VERBATIM)
    endif()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/OpenSSLPairs.cmake)

# Whether this build's programs can run here: natively, or under wine64. The
# i686 build cannot (this kernel runs no 32-bit programs): it is inspected.
if(NOT WIN32 OR CMAKE_CROSSCOMPILING_EMULATOR)
    set(NOMVEX_RUNS_TARGET_CODE TRUE)
else()
    set(NOMVEX_RUNS_TARGET_CODE FALSE)
endif()
