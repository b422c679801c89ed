# Which files Install.exe carries, and the builds of it.
#
# Two kinds of build:
# - Install-fixtures.exe (and Install-lacking-ssl.exe, the same without one
#   resource): test builds that stay in the build folder. They carry small
#   stand-in 1C files, and the real add-in and OpenSSL pairs where those are
#   built, stand-ins otherwise. The tests and the package inspection use them.
# - Install.exe: the shipping build, put into the package folder. It is made
#   only when NOMVEX_ONEC_PAYLOAD_DIR names the assembled 1C files, and then
#   every real payload must be there: configuring stops, naming what is
#   missing, rather than ship a stand-in under a real name.

set(NOMVEX_ONEC_PAYLOAD_DIR "" CACHE PATH
    "Folder with the assembled 1C files (Pelorin-8.1.epf, Pelorin-8.2.epf, Pelorin-8.3.epf, Pelorin.ert); empty: no shipping Install.exe")

find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(NOMVEX_INSTALLER_KEYS SMS/EPF SMS/EP2 SMS/EP3 SMS/ERT SMS/DLL SMS_S/DLL SMS_S1/DLL SMS_3/DLL SMS_31/DLL)

# Stand-ins, one per key.
set(fixtureDir ${CMAKE_CURRENT_BINARY_DIR}/fixtures)
execute_process(
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/tests/make_payload_fixtures.py
            ${fixtureDir} ${NOMVEX_INSTALLER_KEYS}
    RESULT_VARIABLE fixtureResult)
if(NOT fixtureResult EQUAL 0)
    message(FATAL_ERROR "Writing the installer's test payloads into ${fixtureDir} failed")
endif()
foreach(key IN LISTS NOMVEX_INSTALLER_KEYS)
    string(REPLACE "/" "-" file ${key})
    set(fixture_${key} ${fixtureDir}/${file}.bin)
endforeach()

# The real payloads, where they exist; real_<key> stays unset otherwise.
set(realMissing "")
if(NOMVEX_ONEC_PAYLOAD_DIR)
    foreach(pair "SMS/EPF=Pelorin-8.1.epf" "SMS/EP2=Pelorin-8.2.epf" "SMS/EP3=Pelorin-8.3.epf"
                 "SMS/ERT=Pelorin.ert")
        string(REPLACE "=" ";" pair "${pair}")
        list(GET pair 0 key)
        list(GET pair 1 file)
        if(EXISTS ${NOMVEX_ONEC_PAYLOAD_DIR}/${file})
            set(real_${key} ${NOMVEX_ONEC_PAYLOAD_DIR}/${file})
        else()
            list(APPEND realMissing ${NOMVEX_ONEC_PAYLOAD_DIR}/${file})
        endif()
    endforeach()
endif()

if(TARGET Nomvex)
    # Staged under a fixed path, so the resource compile can depend on the
    # file and is redone whenever the add-in is rebuilt.
    set(real_SMS/DLL ${CMAKE_CURRENT_BINARY_DIR}/payloads/Nomvex.dll)
    add_custom_command(
        OUTPUT ${real_SMS/DLL}
        COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:Nomvex> ${real_SMS/DLL}
        DEPENDS Nomvex
        COMMENT "Staging the add-in for the installer")
    add_custom_target(installer_addin_payload DEPENDS ${real_SMS/DLL})
else()
    list(APPEND realMissing "the add-in target Nomvex")
endif()

function(nomvex_openssl_pair dirVariable cryptoKey tlsKey)
    set(dir "${${dirVariable}}")
    if(dir AND EXISTS ${dir}/libeay32.dll AND EXISTS ${dir}/ssleay32.dll)
        set(real_${cryptoKey} ${dir}/libeay32.dll PARENT_SCOPE)
        set(real_${tlsKey} ${dir}/ssleay32.dll PARENT_SCOPE)
    endif()
endfunction()
nomvex_openssl_pair(NOMVEX_OPENSSL_OTHER_DIR SMS_S/DLL SMS_S1/DLL)
nomvex_openssl_pair(NOMVEX_OPENSSL_2003_DIR SMS_3/DLL SMS_31/DLL)
# The x86_64 build has no Server 2003 pair of its own: it carries the other
# one twice.
if(CMAKE_SIZEOF_VOID_P EQUAL 8 AND NOT DEFINED real_SMS_3/DLL AND DEFINED real_SMS_S/DLL)
    set(real_SMS_3/DLL ${real_SMS_S/DLL})
    set(real_SMS_31/DLL ${real_SMS_S1/DLL})
endif()
foreach(entry "SMS_S/DLL=libeay32.dll of NOMVEX_OPENSSL_OTHER_DIR"
              "SMS_S1/DLL=ssleay32.dll of NOMVEX_OPENSSL_OTHER_DIR"
              "SMS_3/DLL=libeay32.dll of NOMVEX_OPENSSL_2003_DIR"
              "SMS_31/DLL=ssleay32.dll of NOMVEX_OPENSSL_2003_DIR")
    string(REPLACE "=" ";" entry "${entry}")
    list(GET entry 0 key)
    list(GET entry 1 what)
    if(NOT DEFINED real_${key})
        list(APPEND realMissing "${key}: ${what}")
    endif()
endforeach()

add_custom_command(
    OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/Install.ico
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/res/make_icon.py
            ${CMAKE_CURRENT_BINARY_DIR}/Install.ico
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/res/make_icon.py
    COMMENT "Drawing the installer icon")
add_custom_target(installer_icon DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/Install.ico)

# nomvex_installer_build(<target> OUTPUT_NAME <name> PAYLOADS <TYPE/NAME=file>... [SHIP])
function(nomvex_installer_build target)
    cmake_parse_arguments(arg "SHIP" "OUTPUT_NAME" "PAYLOADS" ${ARGN})
    set(lines "")
    set(files "")
    set(listing "")
    foreach(entry IN LISTS arg_PAYLOADS)
        if(NOT entry MATCHES "^([A-Z0-9_]+)/([A-Z0-9_]+)=(.+)$")
            message(FATAL_ERROR "Bad payload entry '${entry}'")
        endif()
        string(APPEND lines "${CMAKE_MATCH_2} ${CMAKE_MATCH_1} \"${CMAKE_MATCH_3}\"\n")
        string(APPEND listing "${entry}\n")
        list(APPEND files "${CMAKE_MATCH_3}")
    endforeach()
    # What the build carries, for the tests that compare it byte for byte.
    file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}-payloads.txt CONTENT "${listing}")
    set(NOMVEX_INSTALLER_PAYLOAD_LINES "${lines}")
    set(NOMVEX_INSTALLER_MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/res/Install.manifest)
    set(NOMVEX_INSTALLER_ICON ${CMAKE_CURRENT_BINARY_DIR}/Install.ico)
    configure_file(${CMAKE_CURRENT_SOURCE_DIR}/res/Install.rc.in
                   ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc.in @ONLY)
    file(GENERATE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc
                  INPUT ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc.in)

    add_executable(${target} WIN32 ${CMAKE_CURRENT_BINARY_DIR}/${target}.rc)
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}.rc PROPERTIES
        GENERATED TRUE
        OBJECT_DEPENDS "${files};${NOMVEX_INSTALLER_MANIFEST};${NOMVEX_INSTALLER_ICON}")
    add_dependencies(${target} installer_icon)
    if(TARGET installer_addin_payload)
        add_dependencies(${target} installer_addin_payload)
    endif()
    target_link_libraries(${target} PRIVATE nomvex_installer_window nomvex_server2003_imports
        comctl32 shell32 ole32 gdi32 user32 advapi32)
    set_target_properties(${target} PROPERTIES OUTPUT_NAME ${arg_OUTPUT_NAME})
    if(arg_SHIP)
        nomvex_ship(${target})
    endif()
endfunction()

# The test builds: stand-in 1C files always; real add-in and OpenSSL where built.
set(testPayloads "")
set(testPayloadsLackingTls "")
foreach(key IN LISTS NOMVEX_INSTALLER_KEYS)
    set(file ${fixture_${key}})
    if(NOT key MATCHES "^SMS/E" AND DEFINED real_${key})
        set(file ${real_${key}})
    endif()
    list(APPEND testPayloads "${key}=${file}")
    if(NOT key STREQUAL "SMS_S1/DLL")
        list(APPEND testPayloadsLackingTls "${key}=${file}")
    endif()
endforeach()
set(NOMVEX_INSTALLER_TEST_PAYLOADS "${testPayloads}")
nomvex_installer_build(installer_fixtures OUTPUT_NAME Install-fixtures PAYLOADS ${testPayloads})
nomvex_installer_build(installer_lacking_tls OUTPUT_NAME Install-lacking-ssl
    PAYLOADS ${testPayloadsLackingTls})

if(NOMVEX_ONEC_PAYLOAD_DIR)
    if(realMissing)
        list(JOIN realMissing "\n  " missingText)
        message(FATAL_ERROR "The shipping Install.exe lacks these payloads:\n  ${missingText}\n"
                            "Clear NOMVEX_ONEC_PAYLOAD_DIR to build only the test installers.")
    endif()
    set(shipPayloads "")
    foreach(key IN LISTS NOMVEX_INSTALLER_KEYS)
        list(APPEND shipPayloads "${key}=${real_${key}}")
    endforeach()
    nomvex_installer_build(installer OUTPUT_NAME Install PAYLOADS ${shipPayloads} SHIP)
    set(NOMVEX_INSTALLER_SHIPPING_PAYLOADS "${shipPayloads}")
else()
    message(STATUS "Installer: no 1C payload folder (NOMVEX_ONEC_PAYLOAD_DIR); "
                   "building the test installers only")
endif()
