# orv_layer(TARGET): the library of the folder that calls it, reached as
# "folder/Name.h" with src/ as the include root, by its own sources and by
# whatever links it. Each library has a view of src/ that holds its own folder
# alone; a target sees the folders of the libraries that it links, and no
# other, so that an include that goes up a layer does not build. A header
# includes one of its own folder by its bare name.
function(orv_layer target)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(view ${PROJECT_BINARY_DIR}/layers/${folder})
  file(MAKE_DIRECTORY ${view})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${view}/${folder} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${view})
endfunction()
