# Debian's split OpenCV packages ship no OpenCVConfig.cmake: find the modules we use by hand.
find_path(OpenCVModules_INCLUDE_DIR opencv2/core.hpp PATH_SUFFIXES opencv4)
set(_cv_modules core imgproc video photo)
set(_cv_required OpenCVModules_INCLUDE_DIR)
foreach(m IN LISTS _cv_modules)
  find_library(OpenCVModules_${m}_LIBRARY opencv_${m})
  list(APPEND _cv_required OpenCVModules_${m}_LIBRARY)
endforeach()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(OpenCVModules REQUIRED_VARS ${_cv_required})

if(OpenCVModules_FOUND)
  foreach(m IN LISTS _cv_modules)
    if(NOT TARGET OpenCV::${m})
      add_library(OpenCV::${m} UNKNOWN IMPORTED)
      set_target_properties(OpenCV::${m} PROPERTIES
        IMPORTED_LOCATION ${OpenCVModules_${m}_LIBRARY}
        INTERFACE_INCLUDE_DIRECTORIES ${OpenCVModules_INCLUDE_DIR})
    endif()
  endforeach()
endif()
