# The tools' header-only libraries, CLI11 (command lines, config files) and nlohmann/json (JSON output), from
# the Debian packages libcli11-dev and nlohmann-json3-dev. Only their own headers are copied into a folder of
# the build tree, so the cross compiler never sees the rest of the system's /usr/include. The driver takes
# none of this: link `zorfr_third_party` from tool targets only.
set(ZORFR_CLI11_HEADERS /usr/include/CLI CACHE PATH "CLI11's headers (Debian package libcli11-dev)")
set(ZORFR_JSON_HEADERS /usr/include/nlohmann CACHE PATH "nlohmann/json's headers (Debian package nlohmann-json3-dev)")

set(ZORFR_THIRD_PARTY_INCLUDE ${CMAKE_BINARY_DIR}/third_party/include)
foreach(headers IN ITEMS ${ZORFR_CLI11_HEADERS} ${ZORFR_JSON_HEADERS})
    if(NOT IS_DIRECTORY ${headers})
        message(FATAL_ERROR "${headers} is missing: run scripts/setup.sh (libcli11-dev, nlohmann-json3-dev)")
    endif()
    file(COPY ${headers} DESTINATION ${ZORFR_THIRD_PARTY_INCLUDE})
endforeach()

if(NOT TARGET zorfr_third_party)
    add_library(zorfr_third_party INTERFACE)
    # SYSTEM: the project's warnings-as-errors are for its own code, not for these headers.
    target_include_directories(zorfr_third_party SYSTEM INTERFACE ${ZORFR_THIRD_PARTY_INCLUDE})
    # CLI11's file checks without std::filesystem, which would add about 110 KB to each tool for nothing.
    target_compile_definitions(zorfr_third_party INTERFACE CLI11_HAS_FILESYSTEM=0)
endif()
