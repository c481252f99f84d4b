# One interface target that every target links: language level, warnings, and the Qt defines that
# make every conversion between bytes and text explicit (texts here are code page 950, and a silent
# Latin-1 or UTF-8 guess would be a real bug).
add_library(qmr_options INTERFACE)
target_compile_features(qmr_options INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)
target_compile_options(qmr_options INTERFACE -Wall -Wextra)
target_compile_definitions(qmr_options INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_FROM_BYTEARRAY
  QMR_DEFAULT_SERVER_HOST="${QMR_DEFAULT_SERVER_HOST}")
target_include_directories(qmr_options INTERFACE ${CMAKE_SOURCE_DIR})

if(QMR_SANITIZE)
  target_compile_options(qmr_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(qmr_options INTERFACE -fsanitize=address,undefined)
endif()

# Adds every subfolder of the current folder that has a CMakeLists.txt: one folder per
# component under tests/, bench/ and fuzz/, each added once it exists.
function(qmr_add_component_folders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(dir IN LISTS children)
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
      add_subdirectory(${dir})
    endif()
  endforeach()
endfunction()
