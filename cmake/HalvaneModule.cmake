# halvane_collect_sources(<var> <dir> [EXCLUDE <file>...]): every .cpp below <dir>, so adding a
# class to a module needs no build-file edit. Objective-C++ files are compiled on Apple only.
function(halvane_collect_sources out dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
  if(APPLE)
    file(GLOB_RECURSE objc CONFIGURE_DEPENDS "${dir}/*.mm")
    list(APPEND sources ${objc})
  endif()
  foreach(ex IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources "${dir}/${ex}")
  endforeach()
  set(${out} ${sources} PARENT_SCOPE)
endfunction()

# AUTOMOC does not notice a header that a re-glob added to a target (its own dependency on
# the source list is order-only), so a stale moc leaves "undefined reference to vtable" behind.
# When the list changes, dropping the autogen stamp makes the step run again.
function(halvane_track_sources target)
  get_target_property(sources ${target} SOURCES)
  list(JOIN sources "\n" content)
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}.sources")
  if(EXISTS "${list_file}")
    file(READ "${list_file}" previous)
  endif()
  if(NOT "${previous}" STREQUAL "${content}")
    file(WRITE "${list_file}" "${content}")
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
  endif()
endfunction()

# halvane_add_gtest(<target> <dir> LIBS ...): one test executable from every *_test.cpp below <dir>.
function(halvane_add_gtest target dir)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${dir}/*_test.cpp")
  if(NOT tests)
    return()
  endif()
  add_executable(${target} ${tests} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  halvane_track_sources(${target})
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${HALVANE_TEST_ENV}")
endfunction()
