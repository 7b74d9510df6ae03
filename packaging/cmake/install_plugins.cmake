# The plug-ins into their GIMPs' system plug-in folders (component
# `plugin`), for every user of the machine, each with its help page (the
# folder file-raw-yuv-422-help beside it, which it registers as its help
# domain): GIMP looks in <gimplibdir>/plug-ins/ and wants each plug-in in a
# folder of its own name. The converter's GIMP engine takes the installed
# plug-in of its GIMP from there when no other is given.
# The folders are cache variables, by default what each GIMP's pkg-config
# file gives as gimplibdir (/usr/lib/gimp/2.0 in Debian 12,
# /usr/lib/<triplet>/gimp/3.0 in Debian 13), whatever the install prefix:
# a plug-in anywhere else is one that GIMP never finds. `make install`
# keeps installing per user (scripts/install-plugins.sh).
if(RAWYUV_GIMP2)
  pkg_get_variable(RAWYUV_GIMP2_LIBDIR gimp-2.0 gimplibdir)
  set(RAWYUV_GIMP2_PLUGIN_DIR "${RAWYUV_GIMP2_LIBDIR}/plug-ins/file-raw-yuv-422" CACHE PATH
      "Where the GIMP 2.10 plug-in is installed (GIMP 2.10's system plug-in folder)")
  install(TARGETS file-raw-yuv-422 RUNTIME DESTINATION "${RAWYUV_GIMP2_PLUGIN_DIR}"
          COMPONENT plugin)
  install(DIRECTORY "${RAWYUV_HELP_DIR}" DESTINATION "${RAWYUV_GIMP2_PLUGIN_DIR}"
          COMPONENT plugin)
  target_compile_definitions(rawyuv_convert PRIVATE
    RAWYUV_GIMP2_PLUGIN="${RAWYUV_GIMP2_PLUGIN_DIR}/file-raw-yuv-422")
endif()
if(RAWYUV_GIMP3)
  pkg_get_variable(RAWYUV_GIMP3_LIBDIR gimp-3.0 gimplibdir)
  set(RAWYUV_GIMP3_PLUGIN_DIR "${RAWYUV_GIMP3_LIBDIR}/plug-ins/file-raw-yuv-422" CACHE PATH
      "Where the GIMP 3 plug-in is installed (GIMP 3's system plug-in folder)")
  install(TARGETS file-raw-yuv-422-gimp3 RUNTIME DESTINATION "${RAWYUV_GIMP3_PLUGIN_DIR}"
          COMPONENT plugin)
  install(DIRECTORY "${RAWYUV_HELP_DIR}" DESTINATION "${RAWYUV_GIMP3_PLUGIN_DIR}"
          COMPONENT plugin)
  target_compile_definitions(rawyuv_convert PRIVATE
    RAWYUV_GIMP3_PLUGIN="${RAWYUV_GIMP3_PLUGIN_DIR}/file-raw-yuv-422")
endif()
