# civetweb, the gateway's HTTP server, compiled from Debian's source package that scripts/debian-source.sh
# fetches into the build folder at set-up (never copied into the repository). MIT-licensed, so it is linked
# into the program; its licence ships beside it. One C file that pulls in its own .inl parts; no TLS, CGI,
# files or Lua: the gateway serves only what it makes itself.
zorfr_debian_source(ZORFR_CIVETWEB_SOURCE civetweb "civetweb-*/src/civetweb.c")
file(STRINGS ${ZORFR_CIVETWEB_SOURCE}/include/civetweb.h version_line REGEX "#define CIVETWEB_VERSION \"")
string(REGEX MATCH "\"([0-9.]+)\"" _ "${version_line}")
set(CIVETWEB_VERSION ${CMAKE_MATCH_1})
zorfr_tested_against(civetweb ${CIVETWEB_VERSION} 1.15)

add_library(civetweb STATIC ${ZORFR_CIVETWEB_SOURCE}/src/civetweb.c)
set_target_properties(civetweb PROPERTIES C_STANDARD 99)
# A quantum of 200 ms lets mg_stop end its threads in about 0.3 s (2.4 s with the default).
target_compile_definitions(civetweb PRIVATE NO_SSL NO_CGI NO_FILES NO_CACHING USE_IPV6 SOCKET_TIMEOUT_QUANTUM=200)
target_include_directories(civetweb SYSTEM PUBLIC ${ZORFR_CIVETWEB_SOURCE}/include)
# Its own code, its own warnings: none of the project's -Werror.
target_compile_options(civetweb PRIVATE -w -Os)
target_link_libraries(civetweb PUBLIC ws2_32)
set(ZORFR_CIVETWEB_LICENSE ${ZORFR_CIVETWEB_SOURCE}/LICENSE.md)
