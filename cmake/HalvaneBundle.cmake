# Every build assembles the same bundle tree on every OS, so the operation-mode rules and the
# daemon path work unchanged:
#   Halvane Desktop.app/Contents/{MacOS/Halvane Desktop, Frameworks/<App>, Resources/{assets, server/Halvane Server}}
set(HALVANE_BUNDLE_DIR "${CMAKE_BINARY_DIR}/Halvane Desktop.app")
set(HALVANE_BUNDLE_CONTENTS "${HALVANE_BUNDLE_DIR}/Contents")
set(HALVANE_BUNDLE_MACOS "${HALVANE_BUNDLE_CONTENTS}/MacOS")
set(HALVANE_BUNDLE_FRAMEWORKS "${HALVANE_BUNDLE_CONTENTS}/Frameworks")
set(HALVANE_BUNDLE_RESOURCES "${HALVANE_BUNDLE_CONTENTS}/Resources")
set(HALVANE_BUNDLE_SERVER_DIR "${HALVANE_BUNDLE_RESOURCES}/server")
file(MAKE_DIRECTORY "${HALVANE_BUNDLE_MACOS}" "${HALVANE_BUNDLE_FRAMEWORKS}" "${HALVANE_BUNDLE_SERVER_DIR}")

# Test-only binaries (recorder builds and the like) live outside the bundle.
set(HALVANE_TEST_BIN_DIR "${CMAKE_BINARY_DIR}/test-bin")
file(MAKE_DIRECTORY "${HALVANE_TEST_BIN_DIR}")

# The test build of Halvane Desktop has a bundle of its own, with the same layout: every power
# program replaced by the recorder, its own single-instance port, outside endpoints on loopback.
set(HALVANE_TEST_BUNDLE_CONTENTS "${HALVANE_TEST_BIN_DIR}/Halvane Desktop.app/Contents")
set(HALVANE_TEST_BUNDLE_MACOS "${HALVANE_TEST_BUNDLE_CONTENTS}/MacOS")
set(HALVANE_TEST_BUNDLE_FRAMEWORKS "${HALVANE_TEST_BUNDLE_CONTENTS}/Frameworks")
set(HALVANE_TEST_BUNDLE_RESOURCES "${HALVANE_TEST_BUNDLE_CONTENTS}/Resources")
# Not the shipped 63291; a test that starts copies in parallel hands each its own port.
set(HALVANE_TEST_SINGLE_INSTANCE_PORT 63292)
set(HALVANE_RECORDER_SCRIPT "${HALVANE_TEST_BIN_DIR}/record-power")
if(HALVANE_BUILD_TESTS)
  file(MAKE_DIRECTORY "${HALVANE_TEST_BUNDLE_MACOS}" "${HALVANE_TEST_BUNDLE_FRAMEWORKS}"
    "${HALVANE_TEST_BUNDLE_RESOURCES}")
endif()

# halvane_copy_into_bundle(<target> <source dir> <destination dir> [EXCLUDE <subfolder>...]): a
# target that keeps a copy of every file below <source dir> (its CMakeLists.txt and the named
# subfolders aside) under <destination dir>, refreshed when a file changes.
function(halvane_copy_into_bundle target source destination)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE "${source}" "${source}/*")
  list(REMOVE_ITEM files CMakeLists.txt)
  foreach(folder IN LISTS ARG_EXCLUDE)
    list(FILTER files EXCLUDE REGEX "^${folder}/")
  endforeach()
  set(outputs)
  foreach(file IN LISTS files)
    set(output "${destination}/${file}")
    add_custom_command(OUTPUT "${output}"
      COMMAND ${CMAKE_COMMAND} -E copy_if_different "${source}/${file}" "${output}"
      DEPENDS "${source}/${file}"
      VERBATIM)
    list(APPEND outputs "${output}")
  endforeach()
  add_custom_target(${target} ALL DEPENDS ${outputs})
endfunction()
