# libmosquitto, the MQTT client library of Debian's mosquitto source package that scripts/debian-source.sh
# fetches into the build folder at set-up (never copied into the repository), as a DLL shipped beside the
# gateway: EPL-2.0 / EDL-1.0, so a user can replace it. Its lib/ folder builds as its own CMake file lists it,
# without TLS (the broker is on the plant's network), with threads (one network thread of its own), and with
# winpthread linked in so that the package needs no libwinpthread-1.dll.
zorfr_debian_source(ZORFR_MOSQUITTO_SOURCE mosquitto "mosquitto-*/lib/mosquitto.c")

file(READ ${ZORFR_MOSQUITTO_SOURCE}/CMakeLists.txt top)
string(REGEX MATCH "set \\(VERSION ([0-9.]+)\\)" _ "${top}")
set(LIBMOSQUITTO_VERSION ${CMAKE_MATCH_1})
zorfr_tested_against(libmosquitto ${LIBMOSQUITTO_VERSION} 2.0.11)

set(lib ${ZORFR_MOSQUITTO_SOURCE}/lib)
set(sources actions callbacks connect handle_auth handle_connack handle_disconnect handle_ping
            handle_pubackcomp handle_publish handle_pubrec handle_pubrel handle_suback handle_unsuback helpers
            logging_mosq loop memory_mosq messages_mosq misc_mosq mosquitto net_mosq_ocsp net_mosq options
            packet_datatypes packet_mosq property_mosq read_handle send_connect send_disconnect send_mosq
            send_publish send_subscribe send_unsubscribe socks_mosq srv_mosq strings_mosq thread_mosq time_mosq
            tls_mosq utf8_mosq util_mosq util_topic will_mosq)
list(TRANSFORM sources PREPEND ${lib}/)
list(TRANSFORM sources APPEND .c)
add_library(mosquitto SHARED ${sources})
set_target_properties(mosquitto PROPERTIES PREFIX "lib" OUTPUT_NAME mosquitto C_STANDARD 99
                      RUNTIME_OUTPUT_DIRECTORY ${ZORFR_GATEWAY_DIR})
target_compile_definitions(mosquitto PRIVATE WITH_THREADING VERSION="${LIBMOSQUITTO_VERSION}")
target_include_directories(mosquitto PRIVATE ${ZORFR_MOSQUITTO_SOURCE} ${lib} ${ZORFR_MOSQUITTO_SOURCE}/include
                                             ${ZORFR_MOSQUITTO_SOURCE}/deps)
target_include_directories(mosquitto SYSTEM INTERFACE ${ZORFR_MOSQUITTO_SOURCE}/include)
# Its own code, its own warnings: none of the project's -Werror.
target_compile_options(mosquitto PRIVATE -w)
target_link_libraries(mosquitto PRIVATE ws2_32)
target_link_options(mosquitto PRIVATE -s -static)
