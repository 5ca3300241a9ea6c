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

# halvane_add_gtest(<target> <dir> LIBS ...): one test executable from every *_test.cpp below <dir>.
function(halvane_add_gtest target dir)
  cmake_parse_arguments(ARG "" "" "LIBS;SOURCES" ${ARGN})
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS "${dir}/*_test.cpp")
  if(NOT tests)
    return()
  endif()
  add_executable(${target} ${tests} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  gtest_discover_tests(${target}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "${HALVANE_TEST_ENV}")
endfunction()
