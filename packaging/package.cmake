# The Debian package, made by CPack from what `cmake --install` installs:
#   cmake --build build && (cd build && cpack -G DEB)
# The package's dependencies come from dpkg-shlibdeps, so dpkg-dev must be
# installed; tests/package checks the result with lintian.
set(KV512_PACKAGE_MAINTAINER "kv512-monitor developers <kv512-monitor@users.noreply.github.com>"
  CACHE STRING "Name <address> of the Debian package's maintainer")

# What Debian wants beside the programs: the copyright file and a compressed
# changelog in /usr/share/doc/kv512-monitor.
find_program(KV512_GZIP gzip REQUIRED)
set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${PROJECT_NAME})
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND ${KV512_GZIP} -9 -n -f -k ${CMAKE_BINARY_DIR}/packaging/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
  VERBATIM)
add_custom_target(package_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DESTINATION ${doc_dir})

# The compilers' version strings (.comment) are of no use in the installed
# programs and the plot module; Debian's own packages drop them when stripping.
if(CMAKE_OBJCOPY)
  install(CODE "
    foreach(program ${CMAKE_INSTALL_BINDIR}/kv512-monitor ${CMAKE_INSTALL_BINDIR}/kv512-read
                    ${CMAKE_INSTALL_BINDIR}/kv512-sim ${CMAKE_INSTALL_BINDIR}/kv512-stats
                    ${KV512_PLOT_MODULE_DIR}/${KV512_PLOT_MODULE_FILE})
        set(file \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${program}\")
        if(EXISTS \"\${file}\")
          execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment \"\${file}\"
            RESULT_VARIABLE failed)
          if(failed)
            message(FATAL_ERROR \"objcopy could not drop .comment from \${file}\")
          endif()
        endif()
    endforeach()")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "kv512-monitor developers")
set(CPACK_PACKAGE_CONTACT ${KV512_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "monitor for the KV512 bench frequency counter")
set(CPACK_PACKAGE_DESCRIPTION
"kv512-monitor receives the measurements a KV512 bench frequency counter
sends on an RS-232 line and shows the last one on a small borderless window
as a red seven-segment display, with the unit, the prescaler ratio and the
gate time. Two buttons step the counter's prescaler and gate time.
.
The package also holds kv512-read, which prints the readings as text or
JSON for scripts and logs; kv512-stats, which reports the statistics, drift
and frequency stability (Allan deviation and its variants) of a recorded
run, with plots; and kv512-sim, a simulated counter on a pseudo-terminal
for trying the programs without the instrument.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${KV512_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://github.com/kv512/kv512-monitor")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Opened at run time by the first MQTT publisher, so dpkg-shlibdeps cannot
# see it (src/publish/mosquitto_library.h).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libmosquitto1")
# The Wayland platform plugin: without it the window falls back to XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
