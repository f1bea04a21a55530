# What `cmake --install` puts where, and the Debian package cpack makes of it:
#   games/cfever30                   the door
#   lib/coinfever/extra              the companion, found by cfever30; games/coinfever-extra for
#                                    sysops, and sbin/coinfever-extra for root (no games on its PATH)
#   share/coinfever/                 the display files extra init copies into a game directory
#   share/man/man6/                  cfever30(6), coinfever-extra(6)
#   share/doc/coinfever/             README, examples (node setups, cron)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS cfever30 RUNTIME DESTINATION ${COINFEVER_BIN_DIR})
install(TARGETS extra RUNTIME DESTINATION ${COINFEVER_PRIVATE_DIR})
file(RELATIVE_PATH EXTRA_FROM_BIN "/p/${COINFEVER_BIN_DIR}" "/p/${COINFEVER_PRIVATE_DIR}/extra")
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/install)
file(CREATE_LINK ${EXTRA_FROM_BIN} ${PROJECT_BINARY_DIR}/install/coinfever-extra SYMBOLIC)
install(FILES ${PROJECT_BINARY_DIR}/install/coinfever-extra DESTINATION ${COINFEVER_BIN_DIR})
file(RELATIVE_PATH EXTRA_FROM_SBIN "/p/${CMAKE_INSTALL_SBINDIR}" "/p/${COINFEVER_PRIVATE_DIR}/extra")
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/install/sbin)
file(CREATE_LINK ${EXTRA_FROM_SBIN} ${PROJECT_BINARY_DIR}/install/sbin/coinfever-extra SYMBOLIC)
install(FILES ${PROJECT_BINARY_DIR}/install/sbin/coinfever-extra
  DESTINATION ${CMAKE_INSTALL_SBINDIR})
install(DIRECTORY data/ DESTINATION ${COINFEVER_DATA_DIR}
  FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# Manual pages, compressed as Debian wants them.
set(MAN_OUT ${PROJECT_BINARY_DIR}/man)
set(MAN_PAGES)
foreach(page cfever30.6 coinfever-extra.6)
  configure_file(man/${page} ${MAN_OUT}/${page} @ONLY)
  add_custom_command(OUTPUT ${MAN_OUT}/${page}.gz
    COMMAND gzip -9nc ${MAN_OUT}/${page} > ${MAN_OUT}/${page}.gz
    DEPENDS ${MAN_OUT}/${page}
    COMMENT "Compressing manual page ${page}")
  list(APPEND MAN_PAGES ${MAN_OUT}/${page}.gz)
endforeach()
add_custom_target(man_pages ALL DEPENDS ${MAN_PAGES})
install(FILES ${MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)

# Documentation: the README (set-up and board recipes), example node setups, and the Debian
# package's own copyright and change log.
set(DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/coinfever)
install(FILES README.md packaging/copyright DESTINATION ${DOC_DIR})
install(DIRECTORY examples/ DESTINATION ${DOC_DIR}/examples)
configure_file(packaging/changelog.in ${PROJECT_BINARY_DIR}/install/changelog @ONLY)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/install/changelog.gz
  COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/install/changelog > ${PROJECT_BINARY_DIR}/install/changelog.gz
  DEPENDS ${PROJECT_BINARY_DIR}/install/changelog)
add_custom_target(package_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/install/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/install/changelog.gz DESTINATION ${DOC_DIR})

# A static build links its programs statically on purpose (start-up time and memory).
if(COINFEVER_STATIC AND NOT CMAKE_CXX_FLAGS MATCHES "sanitize")
  install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
    RENAME coinfever)
endif()

# cpack -G DEB: coinfever_<version>_<arch>.deb
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME coinfever)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Coinfever developers <coinfever@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "slot-machine door game for bulletin-board systems")
set(CPACK_PACKAGE_DESCRIPTION "Coinfever is a slot-machine door game for BBS software: callers play daily
sessions in tournaments, on serial lines or on the telnet connection a board
hands to its doors, several nodes sharing one game directory. It reads the
common drop files (DOOR.SYS, DOOR32.SYS, DORINFOx.DEF, CHAIN.TXT and more).
.
The package holds the door (cfever30), its companion for maintenance and
bulletins (coinfever-extra), the display files and manual pages.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The maintainer scripts make the system group coinfever (and remove it on purge when empty)
# with adduser's addgroup and delgroup.
set(CPACK_DEBIAN_PACKAGE_DEPENDS adduser)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
  ${PROJECT_SOURCE_DIR}/packaging/postinst ${PROJECT_SOURCE_DIR}/packaging/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
