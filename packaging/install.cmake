# What `cmake --install` puts where, for every program of ADMISSION_PROGRAMS,
# and the Debian package that `cmake --build build --target package` makes of
# the same files.
include(GNUInstallDirs)

# Gzipped without name or time stamp (-n), so the same text gives the same
# bytes, as Debian wants them.
function(gzip_file source output)
  add_custom_command(OUTPUT ${output}
    COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${source} ${output}
    DEPENDS ${source}
    VERBATIM)
endfunction()

set(completions_dir ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
foreach(program IN LISTS ADMISSION_PROGRAMS)
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  set(page ${CMAKE_BINARY_DIR}/man/${program}.1.gz)
  gzip_file(${PROJECT_SOURCE_DIR}/man/${program}.1 ${page})
  list(APPEND pages ${page})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  # A program with completion code of its own has it in packaging/completions;
  # every other one gets bash-completion's _longopt, which reads its --help.
  set(completion ${CMAKE_BINARY_DIR}/completions/${program})
  if(EXISTS ${PROJECT_SOURCE_DIR}/packaging/completions/${program})
    configure_file(${PROJECT_SOURCE_DIR}/packaging/completions/${program} ${completion} COPYONLY)
  else()
    configure_file(${PROJECT_SOURCE_DIR}/packaging/completions/longopt.in ${completion} @ONLY)
  endif()
  install(FILES ${completion} DESTINATION ${completions_dir})
endforeach()

set(changelog ${CMAKE_BINARY_DIR}/changelog.gz)
gzip_file(${PROJECT_SOURCE_DIR}/packaging/changelog ${changelog})
add_custom_target(gzipped_docs ALL DEPENDS ${pages} ${changelog})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${changelog} DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package: its version is PROJECT_VERSION, which every program's
# --version prints; its dependencies are those of the shared libraries the
# programs link. The project has no address of its own yet: the maintainer's
# is a placeholder, here and in packaging/changelog.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME admission)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "The admission developers <admission@example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "places candidates into places with seats by their scores")
set(CPACK_PACKAGE_DESCRIPTION
  "Ranks a file of candidates, seats them and lists, checks, adds to or edits it.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
