# TLS and proxy tests against real servers: cpp-httplib with OpenSSL for TLS,
# tinyproxy for the proxy, certificates from the openssl command.
find_package(PkgConfig REQUIRED)
pkg_check_modules(NOMVEX_HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib openssl)

add_executable(nomvex_http_server_tests
    TlsTest.cpp
    TinyproxyTest.cpp
    support/ChildProcess.cpp
    support/TestCertificates.cpp)
target_include_directories(nomvex_http_server_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/../src)
target_link_libraries(nomvex_http_server_tests PRIVATE nomvex_http nomvex_http_test_support
    PkgConfig::NOMVEX_HTTPLIB GTest::gtest_main Threads::Threads nomvex_warnings)
add_test(NAME nomvex_http_server_tests COMMAND nomvex_http_server_tests)
