# TLS under wine64: native TLS servers started around the test by a ctest
# fixture, and an OpenSSL pair (libeay32.dll, ssleay32.dll) for this
# architecture from the project's cache. Without a pair the test is skipped.
# The pair that cmake/OpenSSLPairs.cmake found (the newest finished build).
set(NOMVEX_HTTP_OPENSSL_PAIR "${NOMVEX_OPENSSL_OTHER_DIR}")
find_program(NOMVEX_PYTHON3 python3)

add_executable(nomvex_http_wine_tls_tests tls_wine_test_windows.cpp)
target_include_directories(nomvex_http_wine_tls_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests/openssl)
target_link_libraries(nomvex_http_wine_tls_tests PRIVATE nomvex_http GTest::gtest_main
    nomvex_driver_windows nomvex_warnings)

set(fixture ${CMAKE_CURRENT_BINARY_DIR}/tls-servers)
add_test(NAME nomvex_http_tls_servers_start
    COMMAND ${NOMVEX_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/wine/tls_servers.py start ${fixture})
add_test(NAME nomvex_http_tls_servers_stop
    COMMAND ${NOMVEX_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/wine/tls_servers.py stop ${fixture})
set_tests_properties(nomvex_http_tls_servers_start PROPERTIES FIXTURES_SETUP nomvex_http_tls)
set_tests_properties(nomvex_http_tls_servers_stop PROPERTIES FIXTURES_CLEANUP nomvex_http_tls)
add_test(NAME nomvex_http_wine_tls_tests
    COMMAND nomvex_http_wine_tls_tests --gtest_filter=-WineOpenSslConfig.*)
set_tests_properties(nomvex_http_wine_tls_tests PROPERTIES
    FIXTURES_REQUIRED nomvex_http_tls
    ENVIRONMENT "NOMVEX_HTTP_TLS_FIXTURE=${fixture};NOMVEX_HTTP_OPENSSL_PAIR=${NOMVEX_HTTP_OPENSSL_PAIR}")
# A configuration planted where OpenSSL would look, in a process that has not
# started OpenSSL yet: the client must read none of it.
add_test(NAME nomvex_http_wine_openssl_config
    COMMAND nomvex_http_wine_tls_tests --gtest_filter=WineOpenSslConfig.*)
set_tests_properties(nomvex_http_wine_openssl_config PROPERTIES
    FIXTURES_REQUIRED nomvex_http_tls
    ENVIRONMENT "NOMVEX_HTTP_TLS_FIXTURE=${fixture};NOMVEX_HTTP_OPENSSL_PAIR=${NOMVEX_HTTP_OPENSSL_PAIR};NOMVEX_PLANTED_PROVIDER=$<TARGET_FILE:openssl_planted_provider>")

# NTLM and Negotiate towards a proxy: wine's security packages need winbind's
# ntlm_auth; the proxies that check their answers are native helpers too.
find_program(NOMVEX_NTLM_AUTH ntlm_auth)
add_executable(nomvex_http_wine_proxy_auth_tests proxy_auth_wine_test_windows.cpp)
target_link_libraries(nomvex_http_wine_proxy_auth_tests PRIVATE nomvex_http GTest::gtest_main
    nomvex_driver_windows nomvex_warnings)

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

# The tests above trust the fixture's CA in the prefix's ROOT store for their
# run and remove it when they end: one test ending would take the CA away from
# another still running, so they take the store in turn.
set_tests_properties(nomvex_http_wine_tls_tests nomvex_http_wine_openssl_config
    nomvex_http_wine_proxy_auth_tests PROPERTIES RESOURCE_LOCK nomvex_wine_root_store)
