# Link settings of the browser build of `wispfall` (included from app/wispfall when EMSCRIPTEN).
# The game's frame loop stays a loop: ASYNCIFY lets it hand the page back to the browser at
# the end of every frame (emscripten_sleep in the player), so the same run code serves both.
set(WF_WEB_DIR "${CMAKE_SOURCE_DIR}/web")
# the fonts of Debian's fonts-dejavu-core, packaged with the page
find_file(WF_WEB_FONT DejaVuSans.ttf PATHS /usr/share/fonts/truetype/dejavu REQUIRED NO_CMAKE_FIND_ROOT_PATH)
find_file(WF_WEB_FONT_BOLD DejaVuSans-Bold.ttf PATHS /usr/share/fonts/truetype/dejavu REQUIRED NO_CMAKE_FIND_ROOT_PATH)
set_target_properties(wispfall PROPERTIES SUFFIX ".js")
target_link_options(wispfall PRIVATE
  -sASYNCIFY=1 -sASYNCIFY_STACK_SIZE=262144
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sTOTAL_STACK=5242880
  -sEXIT_RUNTIME=0 -sFORCE_FILESYSTEM=1 -lidbfs.js
  "SHELL:--pre-js ${WF_WEB_DIR}/pre.js"
  "SHELL:--preload-file ${CMAKE_SOURCE_DIR}/assets@/assets"
  "SHELL:--preload-file ${WF_WEB_FONT}@/fonts/DejaVuSans.ttf"
  "SHELL:--preload-file ${WF_WEB_FONT_BOLD}@/fonts/DejaVuSans-Bold.ttf")
set_property(TARGET wispfall APPEND PROPERTY LINK_DEPENDS "${WF_WEB_DIR}/pre.js")
add_custom_command(TARGET wispfall POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different "${WF_WEB_DIR}/index.html" "$<TARGET_FILE_DIR:wispfall>/index.html")
