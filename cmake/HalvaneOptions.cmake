option(HALVANE_BUILD_TESTS "Build the tests" ON)
option(HALVANE_BUILD_BENCH "Build the benchmarks" ON)
option(HALVANE_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(HALVANE_FUZZ "Build the libFuzzer targets (needs clang)" OFF)
option(HALVANE_WITH_QT "Build the Qt modules (platform, foundation, app, host)" ON)

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
  set(CMAKE_BUILD_TYPE RelWithDebInfo CACHE STRING "" FORCE)
endif()

add_compile_options(-Wall -Wextra -Werror)

if(HALVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Qt's own test helpers live behind these macros; keep deprecated API out of new code.
add_compile_definitions(QT_NO_KEYWORDS QT_DISABLE_DEPRECATED_BEFORE=0x060000)
