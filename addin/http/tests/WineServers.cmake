# TLS under wine64: native TLS servers started around the test by a ctest
# fixture, and an OpenSSL pair (libeay32.dll, ssleay32.dll) for this
# architecture from the project's cache. Without a pair the test is skipped.
if(NOT DEFINED NOMVEX_HTTP_OPENSSL_PAIR)
    file(GLOB pairs LIST_DIRECTORIES true
        ${NOMVEX_CACHE}/openssl/*/${CMAKE_SYSTEM_PROCESSOR}-other)
    set(found "")
    foreach(pair IN LISTS pairs)
        if(EXISTS ${pair}/libeay32.dll AND EXISTS ${pair}/ssleay32.dll)
            set(found ${pair})
        endif()
    endforeach()
    # Not cached while missing: a later configure finds a pair built meanwhile.
    if(found)
        set(NOMVEX_HTTP_OPENSSL_PAIR "${found}" CACHE PATH
            "Folder with libeay32.dll and ssleay32.dll for the wine TLS test")
    else()
        set(NOMVEX_HTTP_OPENSSL_PAIR "")
    endif()
endif()
find_program(NOMVEX_PYTHON3 python3)

add_executable(nomvex_http_wine_tls_tests TlsWineTest_windows.cpp)
target_link_libraries(nomvex_http_wine_tls_tests PRIVATE nomvex_http GTest::gtest_main
    crypt32 nomvex_warnings)

set(fixture ${CMAKE_CURRENT_BINARY_DIR}/tls-servers)
add_test(NAME nomvex_http_tls_servers_start
    COMMAND ${NOMVEX_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/wine/tls_servers.py start ${fixture})
add_test(NAME nomvex_http_tls_servers_stop
    COMMAND ${NOMVEX_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/wine/tls_servers.py stop ${fixture})
set_tests_properties(nomvex_http_tls_servers_start PROPERTIES FIXTURES_SETUP nomvex_http_tls)
set_tests_properties(nomvex_http_tls_servers_stop PROPERTIES FIXTURES_CLEANUP nomvex_http_tls)
add_test(NAME nomvex_http_wine_tls_tests COMMAND nomvex_http_wine_tls_tests)
set_tests_properties(nomvex_http_wine_tls_tests PROPERTIES
    FIXTURES_REQUIRED nomvex_http_tls
    ENVIRONMENT "NOMVEX_HTTP_TLS_FIXTURE=${fixture};NOMVEX_HTTP_OPENSSL_PAIR=${NOMVEX_HTTP_OPENSSL_PAIR}")

# NTLM and Negotiate towards a proxy: wine's security packages need winbind's
# ntlm_auth; the proxies that check their answers are native helpers too.
find_program(NOMVEX_NTLM_AUTH ntlm_auth)
add_executable(nomvex_http_wine_proxy_auth_tests ProxyAuthWineTest_windows.cpp)
target_link_libraries(nomvex_http_wine_proxy_auth_tests PRIVATE nomvex_http GTest::gtest_main
    crypt32 nomvex_warnings)

set(proxies ${CMAKE_CURRENT_BINARY_DIR}/auth-proxies)
add_test(NAME nomvex_http_auth_proxies_start
    COMMAND ${NOMVEX_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/wine/ntlm_proxy.py start ${proxies})
add_test(NAME nomvex_http_auth_proxies_stop
    COMMAND ${NOMVEX_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/wine/ntlm_proxy.py stop ${proxies})
set_tests_properties(nomvex_http_auth_proxies_start PROPERTIES FIXTURES_SETUP nomvex_http_auth)
set_tests_properties(nomvex_http_auth_proxies_stop PROPERTIES FIXTURES_CLEANUP nomvex_http_auth)
add_test(NAME nomvex_http_wine_proxy_auth_tests COMMAND nomvex_http_wine_proxy_auth_tests)
set(ntlm_auth_found "")
if(NOMVEX_NTLM_AUTH)
    set(ntlm_auth_found "${NOMVEX_NTLM_AUTH}")
endif()
set_tests_properties(nomvex_http_wine_proxy_auth_tests PROPERTIES
    FIXTURES_REQUIRED "nomvex_http_auth;nomvex_http_tls"
    ENVIRONMENT "NOMVEX_HTTP_PROXY_AUTH_FIXTURE=${proxies};NOMVEX_HTTP_NTLM_AUTH=${ntlm_auth_found};NOMVEX_HTTP_TLS_FIXTURE=${fixture};NOMVEX_HTTP_OPENSSL_PAIR=${NOMVEX_HTTP_OPENSSL_PAIR}")
