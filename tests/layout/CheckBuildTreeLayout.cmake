# Configures a tree without tests, as scripts/run.sh does, and checks that the folder the device
# director scans for drivers is there beside the program although no driver is built into it.
# Run: cmake -DSOURCE_DIR=... -DWORK_DIR=... -P CheckBuildTreeLayout.cmake
file(REMOVE_RECURSE ${WORK_DIR})
execute_process(
  COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR} -G Ninja -DCMAKE_BUILD_TYPE=Release
          -DCORVANTA_BUILD_TESTS=OFF
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring ${SOURCE_DIR} failed: ${result}")
endif()
if(NOT IS_DIRECTORY ${WORK_DIR}/bin/drivers)
  message(FATAL_ERROR "no bin/drivers beside the program in a tree without tests")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
