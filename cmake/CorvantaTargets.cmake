# One helper per kind of deliverable, so every library, plug-in and test is built the same way.

# corvanta_add_library(Name SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# A shared library libName.so.1 in bin/, its folder on the include path of its users.
function(corvanta_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} SHARED ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    VERSION 1.0.0
    SOVERSION 1
    AUTOMOC ON
    AUTORCC ON)
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# corvanta_add_plugin(Name FOLDER Filters|Manipulators|Plugins|drivers SOURCES ... [LIBS ...])
# A Qt plug-in libName.so in bin/<FOLDER>.
function(corvanta_add_plugin name)
  cmake_parse_arguments(ARG "" "FOLDER" "SOURCES;LIBS" ${ARGN})
  add_library(${name} MODULE ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CORVANTA_BIN_DIR}/${ARG_FOLDER}
    AUTOMOC ON
    AUTOUIC ON
    AUTORCC ON)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()

# corvanta_add_test(tst_Unit SOURCES ... [LIBS ...] [TIMEOUT s])
# One Qt Test program per unit, run by ctest on the offscreen platform.
function(corvanta_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES
    AUTOMOC ON
    AUTORCC ON
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/testbin)
  target_link_libraries(${name} PRIVATE Qt6::Test ${ARG_LIBS})
  if(TARGET ThreadSanitizerRun)
    target_link_libraries(${name} PRIVATE ThreadSanitizerRun)
  endif()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
