# cmake -DSOURCE_DIR=<help sources> -DAPP_DIR=<app folder> -P stage.cmake
if(NOT SOURCE_DIR OR NOT APP_DIR)
  message(FATAL_ERROR "stage.cmake needs SOURCE_DIR and APP_DIR")
endif()
file(MAKE_DIRECTORY "${APP_DIR}")

file(GLOB sources LIST_DIRECTORIES false "${SOURCE_DIR}/hlp#0*")
if(NOT sources)
  message(FATAL_ERROR "No own help node files in ${SOURCE_DIR}")
endif()
foreach(src IN LISTS sources)
  get_filename_component(name "${src}" NAME)
  file(COPY_FILE "${src}" "${APP_DIR}/${name}" ONLY_IF_DIFFERENT)
endforeach()

# A page left behind from an older build would be an unreachable node.
file(GLOB staged LIST_DIRECTORIES false "${APP_DIR}/hlp#0*")
foreach(path IN LISTS staged)
  get_filename_component(name "${path}" NAME)
  if(NOT EXISTS "${SOURCE_DIR}/${name}")
    message(STATUS "Removing stale own help ${name}")
    file(REMOVE "${path}")
  endif()
endforeach()
