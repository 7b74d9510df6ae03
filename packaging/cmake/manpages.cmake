# The programs' manual pages, made by help2man from each program's own
# --help and --version at build time, so that a page never tells of an
# option the program does not have; what --help cannot say (examples,
# files, related programs) comes from packaging/man/<program>.h2m. Off by
# default: the Debian packages turn it on, a build for development needs no
# help2man. Each page installs with its program's component.
option(RAWYUV_BUILD_MANPAGES "Make and install the programs' manual pages (needs help2man)" OFF)
if(RAWYUV_BUILD_MANPAGES)
  include(GNUInstallDirs)
  find_program(RAWYUV_HELP2MAN help2man REQUIRED)

  # rawyuv_manpage(TARGET COMPONENT SUMMARY): TARGET's page, when the tree
  # builds TARGET.
  function(rawyuv_manpage target component summary)
    if(NOT TARGET ${target})
      return()
    endif()
    get_target_property(name ${target} OUTPUT_NAME)
    if(NOT name)
      set(name ${target})
    endif()
    set(include ${CMAKE_CURRENT_LIST_DIR}/../man/${name}.h2m)
    set(page ${CMAKE_BINARY_DIR}/man/${name}.1)
    add_custom_command(
      OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${RAWYUV_HELP2MAN} --no-info --no-discard-stderr --section=1
              --name=${summary} --include=${include} --output=${page} $<TARGET_FILE:${target}>
      DEPENDS ${target} ${include}
      COMMENT "Making the manual page ${name}.1"
      VERBATIM)
    add_custom_target(${name}-manpage ALL DEPENDS ${page})
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  endfunction()
endif()

if(RAWYUV_BUILD_MANPAGES)
  rawyuv_manpage(yuv422-convert tools "convert raw YUV 4:2:2 (.422) pictures to and from PNG, TIFF, JPEG, PPM and YUV4MPEG2")
  rawyuv_manpage(yuv422-thumbnailer desktop "make a PNG thumbnail of a raw YUV 4:2:2 (.422) picture")
endif()
