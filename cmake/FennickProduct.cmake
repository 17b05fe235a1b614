# What the user runs, as one target group: `product` builds the programs of the
# app folder, ren.pif and the own help, and nothing else (no tests, no
# benchmarks). scripts/run builds only this group and scripts/install installs
# every program named here, listed in ${CMAKE_BINARY_DIR}/product-programs.
#
#   fennick_product_program(<target>)  a program of the app folder
#   fennick_product_part(<target>)     anything else the app folder needs built
add_custom_target(product)

function(fennick_product_program target)
  add_dependencies(product ${target})
  set_property(GLOBAL APPEND PROPERTY FENNICK_PRODUCT_PROGRAMS ${target})
endfunction()

function(fennick_product_part target)
  add_dependencies(product ${target})
endfunction()

# Written once every folder has named its programs: one file name per line.
function(_fennick_write_product_programs)
  get_property(programs GLOBAL PROPERTY FENNICK_PRODUCT_PROGRAMS)
  set(content "")
  foreach(target IN LISTS programs)
    string(APPEND content "$<TARGET_FILE_NAME:${target}>\n")
  endforeach()
  file(GENERATE OUTPUT "${CMAKE_BINARY_DIR}/product-programs" CONTENT "${content}")
endfunction()
cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}" CALL _fennick_write_product_programs)
