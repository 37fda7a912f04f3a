# A library's sources from Debian's source package that scripts/debian-source.sh unpacks at set-up into
# the build folder's third_party/PACKAGE-src (never copied into the repository). MARKER is the glob that
# script was given, the package's own folder first ('libmodbus-*/src/modbus.c'): VAR, a cache path one can
# point elsewhere, becomes that folder, whatever version Debian unpacked.
function(zorfr_debian_source var package marker)
    set(dir ${CMAKE_BINARY_DIR}/third_party/${package}-src)
    string(FIND "${marker}" "/" slash)
    math(EXPR slash "${slash} + 1")
    string(SUBSTRING "${marker}" ${slash} -1 inside)
    file(GLOB found ${dir}/${marker})
    if(found)
        list(GET found 0 found)
        string(LENGTH "${found}" length)
        string(LENGTH "/${inside}" tail)
        math(EXPR length "${length} - ${tail}")
        string(SUBSTRING "${found}" 0 ${length} found)
    endif()
    set(${var} "${found}" CACHE PATH "${package}'s unpacked source package (scripts/debian-source.sh)")
    if(NOT EXISTS "${${var}}/${inside}")
        message(FATAL_ERROR "${package}'s sources are missing: run scripts/debian-source.sh ${package} "
                            "${dir} '${marker}' (make does)")
    endif()
endfunction()

# A warning when Debian's version is not the one the gateway was written and tested against.
function(zorfr_tested_against library version tested)
    if(NOT version VERSION_EQUAL tested)
        message(WARNING "${library} ${version}: the gateway is written and tested against ${tested}")
    endif()
endfunction()
