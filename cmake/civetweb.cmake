# civetweb, the gateway's HTTP server, compiled from Debian's source package that scripts/debian-source.sh
# fetches into the build folder at set-up (never copied into the repository). MIT-licensed, so it is linked
# into the program; its licence ships beside it. One C file that pulls in its own .inl parts; no TLS, CGI,
# files or Lua: the gateway serves only what it makes itself.
file(GLOB ZORFR_CIVETWEB_FOUND ${CMAKE_BINARY_DIR}/third_party/civetweb-src/civetweb-*/src/civetweb.c)
list(GET ZORFR_CIVETWEB_FOUND 0 found)
if(found)
    get_filename_component(found ${found} DIRECTORY)
    get_filename_component(found ${found} DIRECTORY)
endif()
set(ZORFR_CIVETWEB_SOURCE "${found}" CACHE PATH "civetweb's unpacked source package (scripts/debian-source.sh)")
if(NOT EXISTS "${ZORFR_CIVETWEB_SOURCE}/src/civetweb.c")
    message(FATAL_ERROR "civetweb's sources are missing: run scripts/debian-source.sh civetweb "
                        "${CMAKE_BINARY_DIR}/third_party/civetweb-src 'civetweb-*/src/civetweb.c' (make does)")
endif()
file(STRINGS ${ZORFR_CIVETWEB_SOURCE}/include/civetweb.h version_line REGEX "#define CIVETWEB_VERSION \"")
string(REGEX MATCH "\"([0-9.]+)\"" _ "${version_line}")
set(CIVETWEB_VERSION ${CMAKE_MATCH_1})
if(NOT CIVETWEB_VERSION VERSION_EQUAL 1.15)
    message(WARNING "civetweb ${CIVETWEB_VERSION}: the gateway is written and tested against 1.15")
endif()

add_library(civetweb STATIC ${ZORFR_CIVETWEB_SOURCE}/src/civetweb.c)
set_target_properties(civetweb PROPERTIES C_STANDARD 99)
# A quantum of 200 ms lets mg_stop end its threads in about 0.3 s (2.4 s with the default).
target_compile_definitions(civetweb PRIVATE NO_SSL NO_CGI NO_FILES NO_CACHING USE_IPV6 SOCKET_TIMEOUT_QUANTUM=200)
target_include_directories(civetweb SYSTEM PUBLIC ${ZORFR_CIVETWEB_SOURCE}/include)
# Its own code, its own warnings: none of the project's -Werror.
target_compile_options(civetweb PRIVATE -w -Os)
target_link_libraries(civetweb PUBLIC ws2_32)
set(ZORFR_CIVETWEB_LICENSE ${ZORFR_CIVETWEB_SOURCE}/LICENSE.md)
