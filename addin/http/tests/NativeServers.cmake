# TLS and proxy tests against real servers: cpp-httplib with OpenSSL for TLS,
# tinyproxy for the proxy, certificates from the openssl command.
find_package(PkgConfig REQUIRED)
pkg_check_modules(NOMVEX_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib openssl)

add_executable(nomvex_http_server_tests
    tls_test.cpp
    tinyproxy_test.cpp
    support/child_process.cpp
    support/test_certificates.cpp)
target_include_directories(nomvex_http_server_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../src)
target_link_libraries(nomvex_http_server_tests PRIVATE nomvex_http nomvex_http_test_support
    PkgConfig::NOMVEX_HTTPLIB GTest::gtest_main Threads::Threads nomvex_warnings)
add_test(NAME nomvex_http_server_tests COMMAND nomvex_http_server_tests)

# The NTLM proxies that the wine tests and the end-to-end suite rely on check
# their own crypto and protocol with a client of their own.
find_program(NOMVEX_PYTHON3 python3 REQUIRED)
add_test(NAME nomvex_http_ntlm_proxy_selftest
    COMMAND ${NOMVEX_PYTHON3} ${CMAKE_CURRENT_SOURCE_DIR}/wine/ntlm_proxy_selftest.py)
