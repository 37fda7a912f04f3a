# libmodbus, compiled from Debian's source package that scripts/debian-source.sh fetches into the build
# folder at set-up (never copied into the repository), as a DLL shipped beside the gateway: LGPL-2.1+, so a
# user can replace it. Its four C files build with a small config.h instead of its autotools.
zorfr_debian_source(ZORFR_LIBMODBUS_SOURCE libmodbus "libmodbus-*/src/modbus.c")

file(READ ${ZORFR_LIBMODBUS_SOURCE}/configure.ac configure)
foreach(part major minor micro)
    string(REGEX MATCH "libmodbus_version_${part}\\], \\[([0-9]+)" _ "${configure}")
    string(TOUPPER ${part} upper)
    set(LIBMODBUS_VERSION_${upper} ${CMAKE_MATCH_1})
endforeach()
set(LIBMODBUS_VERSION ${LIBMODBUS_VERSION_MAJOR}.${LIBMODBUS_VERSION_MINOR}.${LIBMODBUS_VERSION_MICRO})
zorfr_tested_against(libmodbus ${LIBMODBUS_VERSION} 3.1.6)

set(generated ${CMAKE_BINARY_DIR}/third_party/libmodbus)
configure_file(${ZORFR_LIBMODBUS_SOURCE}/src/modbus-version.h.in ${generated}/modbus-version.h @ONLY)
# What autoconf would find for a MinGW target: the headers are there, the serial RS-485 ioctls are not.
file(WRITE ${generated}/config.h.new
     "#define HAVE_ERRNO_H 1\n#define HAVE_FCNTL_H 1\n#define HAVE_LIMITS_H 1\n#define HAVE_STDINT_H 1\n"
     "#define HAVE_STDLIB_H 1\n#define HAVE_STRING_H 1\n#define HAVE_SYS_TYPES_H 1\n#define HAVE_TIME_H 1\n"
     "#define HAVE_WINSOCK2_H 1\n#define HAVE_STRERROR 1\n#define HAVE_DECL_TIOCSRS485 0\n"
     "#define HAVE_DECL_TIOCM_RTS 0\n#define HAVE_DECL___CYGWIN__ 0\n")
file(COPY_FILE ${generated}/config.h.new ${generated}/config.h ONLY_IF_DIFFERENT)

set(src ${ZORFR_LIBMODBUS_SOURCE}/src)
add_library(modbus SHARED ${src}/modbus.c ${src}/modbus-data.c ${src}/modbus-rtu.c ${src}/modbus-tcp.c)
set_target_properties(modbus PROPERTIES PREFIX "lib" OUTPUT_NAME modbus-5 C_STANDARD 99
                      RUNTIME_OUTPUT_DIRECTORY ${ZORFR_GATEWAY_DIR})
target_include_directories(modbus PRIVATE ${generated} ${src})
target_include_directories(modbus SYSTEM INTERFACE ${generated} ${src})
# Its own code, its own warnings: none of the project's -Werror.
target_compile_options(modbus PRIVATE -w)
target_link_libraries(modbus PRIVATE ws2_32)
target_link_options(modbus PRIVATE -s)
