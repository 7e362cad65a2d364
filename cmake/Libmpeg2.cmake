# libmpeg2, the one third-party library: scripts/common.sh (ensure_libmpeg2) cross-builds it
# from the Debian archive's source into the build tree before the first configure.
set(TIDELARK_LIBMPEG2_DIR "${CMAKE_BINARY_DIR}/libmpeg2/install" CACHE PATH
  "Where the cross-built libmpeg2 was installed (lib/libmpeg2.a, include/mpeg2dec/mpeg2.h)")
set(libmpeg2_archive "${TIDELARK_LIBMPEG2_DIR}/lib/libmpeg2.a")
if(NOT EXISTS "${libmpeg2_archive}" OR NOT EXISTS "${TIDELARK_LIBMPEG2_DIR}/include/mpeg2dec/mpeg2.h")
  message(FATAL_ERROR "No libmpeg2 in ${TIDELARK_LIBMPEG2_DIR}: run ./scripts/setup (with BUILD_DIR set to this "
    "build tree), which builds it there, or point TIDELARK_LIBMPEG2_DIR at an installation")
endif()
add_library(libmpeg2 STATIC IMPORTED GLOBAL)
set_target_properties(libmpeg2 PROPERTIES
  IMPORTED_LOCATION "${libmpeg2_archive}"
  INTERFACE_INCLUDE_DIRECTORIES "${TIDELARK_LIBMPEG2_DIR}/include/mpeg2dec")
