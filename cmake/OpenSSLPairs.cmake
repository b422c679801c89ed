# The Windows OpenSSL pairs (libeay32.dll + ssleay32.dll) that
# scripts/build-openssl-mingw.sh cross-builds into the cache (docs/openssl.md):
#   NOMVEX_OPENSSL_OTHER_DIR  the pair for every Windows but Server 2003
#   NOMVEX_OPENSSL_2003_DIR   the Server 2003 pair (i686 only)
# Each folder holds the two DLLs, lib/ with their import libraries and
# include/openssl. The pairs go into the package folder, the 2003 one under
# server2003/. Their tests are registered only when the pairs exist.
if(NOT WIN32)
    return()
endif()

# A folder counts once its build finished (.complete is written last).
function(nomvex_openssl_dir variable variant description)
    set(built ${NOMVEX_CACHE}/openssl/${CMAKE_SYSTEM_PROCESSOR}-${variant})
    if(${variable} AND EXISTS "${${variable}}/.complete")
        return()
    endif()
    if(EXISTS ${built}/.complete)
        set(${variable} ${built} CACHE PATH ${description} FORCE)
    else()
        set(${variable} "" CACHE PATH ${description} FORCE)
        message(STATUS "OpenSSL ${CMAKE_SYSTEM_PROCESSOR} ${variant} pair not built "
            "(scripts/build-openssl-mingw.sh ${CMAKE_SYSTEM_PROCESSOR} ${variant})")
    endif()
endfunction()

nomvex_openssl_dir(NOMVEX_OPENSSL_OTHER_DIR other "OpenSSL pair for Windows other than Server 2003")
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    nomvex_openssl_dir(NOMVEX_OPENSSL_2003_DIR 2003 "OpenSSL pair for Windows Server 2003")
endif()

set(_nomvex_openssl_copies "")
if(NOMVEX_DIST_DIR AND NOMVEX_OPENSSL_OTHER_DIR)
    list(APPEND _nomvex_openssl_copies
        COMMAND ${CMAKE_COMMAND} -E make_directory ${NOMVEX_DIST_DIR}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different
            ${NOMVEX_OPENSSL_OTHER_DIR}/libeay32.dll ${NOMVEX_OPENSSL_OTHER_DIR}/ssleay32.dll
            ${NOMVEX_DIST_DIR}/)
endif()
if(NOMVEX_DIST_DIR AND NOMVEX_OPENSSL_2003_DIR)
    list(APPEND _nomvex_openssl_copies
        COMMAND ${CMAKE_COMMAND} -E make_directory ${NOMVEX_DIST_DIR}/server2003
        COMMAND ${CMAKE_COMMAND} -E copy_if_different
            ${NOMVEX_OPENSSL_2003_DIR}/libeay32.dll ${NOMVEX_OPENSSL_2003_DIR}/ssleay32.dll
            ${NOMVEX_DIST_DIR}/server2003/)
endif()
if(_nomvex_openssl_copies)
    add_custom_target(nomvex_openssl_pairs ALL ${_nomvex_openssl_copies}
        COMMENT "OpenSSL pairs into ${NOMVEX_DIST_DIR}" VERBATIM)
endif()

# Tests: the import tables of the i686 pairs (read on Linux, since this
# kernel runs no 32-bit Windows programs), and the x86_64 pair loaded and
# called under wine64.
set(_nomvex_openssl_tests ${CMAKE_CURRENT_LIST_DIR}/../tests/openssl)
enable_testing()
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686" AND NOMVEX_OPENSSL_OTHER_DIR AND NOMVEX_OPENSSL_2003_DIR)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    find_program(NOMVEX_PE_OBJDUMP NAMES x86_64-w64-mingw32-objdump i686-w64-mingw32-objdump REQUIRED)
    # The size bounds lie about 4% above what the options of
    # build-openssl-mingw.sh give (3,350,343 and 653,261 bytes for 3.0.20).
    # Python3_EXECUTABLE as for the 64-bit pair: a host command, whatever
    # emulator the toolchain names.
    add_test(NAME openssl.pairs.imports
        COMMAND ${Python3_EXECUTABLE} ${_nomvex_openssl_tests}/pe_imports_test.py
            --objdump ${NOMVEX_PE_OBJDUMP} --machine i386
            --other ${NOMVEX_OPENSSL_OTHER_DIR} --server2003 ${NOMVEX_OPENSSL_2003_DIR}
            --max-bytes libeay32.dll=3500000 --max-bytes ssleay32.dll=680000)
endif()
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
    # Stands for a DLL that another user planted for OpenSSL to load.
    add_library(openssl_planted_provider SHARED ${_nomvex_openssl_tests}/planted_provider.cpp)
    set_target_properties(openssl_planted_provider PROPERTIES PREFIX "" OUTPUT_NAME planted_provider)
endif()
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64" AND NOMVEX_OPENSSL_OTHER_DIR)
    find_package(Python3 REQUIRED COMPONENTS Interpreter)
    find_program(NOMVEX_PE_OBJDUMP NAMES x86_64-w64-mingw32-objdump REQUIRED)
    # Python3_EXECUTABLE, not the imported target: CMake would run that
    # through the preset's emulator (wine64), which loses the exit status.
    add_test(NAME openssl.pair64.imports
        COMMAND ${Python3_EXECUTABLE} ${_nomvex_openssl_tests}/pe_imports_test.py
            --objdump ${NOMVEX_PE_OBJDUMP} --machine x86-64 --other ${NOMVEX_OPENSSL_OTHER_DIR})
    add_executable(openssl_pair_load_test ${_nomvex_openssl_tests}/pair_load_test.cpp)
    target_link_libraries(openssl_pair_load_test PRIVATE GTest::gtest nomvex_warnings)
    set(_nomvex_first_start PairTest.StartsWithoutReadingAnyConfiguration)
    add_test(NAME openssl.pair64.load
        COMMAND openssl_pair_load_test ${NOMVEX_OPENSSL_OTHER_DIR}
            --gtest_filter=-${_nomvex_first_start})
    # Its own process: OpenSSL must not have started before the test plants
    # a configuration.
    add_test(NAME openssl.pair64.configuration
        COMMAND openssl_pair_load_test ${NOMVEX_OPENSSL_OTHER_DIR}
            --gtest_filter=${_nomvex_first_start})
    set_tests_properties(openssl.pair64.configuration PROPERTIES
        ENVIRONMENT "NOMVEX_PLANTED_PROVIDER=$<TARGET_FILE:openssl_planted_provider>")
endif()
