# The package handed to a Windows user: build/dist/zorfr-<version>-win32.zip. Part of ALL, rebuilt whenever a
# file in it changes, so the tests always unpack the package of the build they test.
set(ZORFR_DIST_ZIP ${CMAKE_BINARY_DIR}/dist/zorfr-${PROJECT_VERSION}-win32.zip)
set(ZORFR_DIST_CLI_FILES zorfr-cli.exe zorfr.dll KASTOR.dll README.txt)
list(TRANSFORM ZORFR_DIST_CLI_FILES PREPEND ${ZORFR_CLI_DIR}/)
# The user's guides of docs/ and the picture they show; the developer's guide stays out of the package.
set(ZORFR_DIST_DOCS driver.md zorfr-cli.md zorfr-sim.md zorfr-gateway.md gateway-service.md gateway-mqtt.md poll-trend.svg
                     listen.md listen-tap.svg gateway-status-page.md gateway-status-page.png late-replies.md)
list(TRANSFORM ZORFR_DIST_DOCS PREPEND ${PROJECT_SOURCE_DIR}/docs/ OUTPUT_VARIABLE ZORFR_DIST_DOC_FILES)
add_custom_command(
    OUTPUT ${ZORFR_DIST_ZIP}
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/pack.sh ${ZORFR_DIST_ZIP} ${PROJECT_VERSION} ${PROJECT_SOURCE_DIR}
            $<TARGET_FILE:zorfr> $<TARGET_FILE:zorfr-sim> ${ZORFR_CLI_DIR} ${ZORFR_GATEWAY_DIR}
            ${ZORFR_DIST_DOCS}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/pack.sh ${CMAKE_CURRENT_LIST_DIR}/INSTALL.txt ${PROJECT_SOURCE_DIR}/README.md
            ${PROJECT_SOURCE_DIR}/wireshark/zorfr.lua
            ${ZORFR_DIST_DOC_FILES}
            zorfr zorfr-sim zorfr_cli_folder ${ZORFR_DIST_CLI_FILES} zorfr_gateway_folder zorfr-gateway modbus mosquitto
    COMMENT "Windows package: ${ZORFR_DIST_ZIP}")
add_custom_target(zorfr_dist ALL DEPENDS ${ZORFR_DIST_ZIP})
# make dist: the package, and where it is.
add_custom_target(dist COMMAND ${CMAKE_COMMAND} -E echo "package: ${ZORFR_DIST_ZIP}" VERBATIM)
add_dependencies(dist zorfr_dist)
