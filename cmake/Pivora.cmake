# pivora_library(<folder-name> [DEPS targets...])
#
# Makes the static library pivora_<folder-name> from the .cpp files of the calling folder (and any
# subfolders other than tests/), and, when the folder has tests/*.cpp, a test executable
# pivora_<folder-name>_tests registered with CTest. Headers are included by their path below src/.
function(pivora_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER sources EXCLUDE REGEX "/tests/")
  set(target pivora_${name})
  list(FILTER sources INCLUDE REGEX "\\.(cpp|c|h)$")
  set(compiled ${sources})
  list(FILTER compiled INCLUDE REGEX "\\.(cpp|c)$")
  if(compiled)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
  else()
    # A folder whose sources have not arrived yet (or that holds only headers) still gives a target,
    # so that the folders below it can name it.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()

  if(PIVORA_BUILD_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    file(GLOB_RECURSE test_sources CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h)
    if(test_sources)
      add_executable(${target}_tests ${test_sources} ${PROJECT_SOURCE_DIR}/src/testsupport/IsolatedFolders.cpp)
      target_link_libraries(${target}_tests PRIVATE ${target} ${ARG_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
      target_compile_definitions(${target}_tests PRIVATE
        PIVORA_TESTDATA_DIR="${PROJECT_SOURCE_DIR}/testdata"
        PIVORA_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests")
      gtest_discover_tests(${target}_tests
        DISCOVERY_MODE PRE_TEST
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;EGL_PLATFORM=surfaceless")
    endif()
  endif()
endfunction()
