# The WebAssembly build's libraries. Header-only ones come from the machine's Debian headers
# (linked into one include folder, so no other native header is seen); the compiled ones were
# built from Debian's source packages by scripts/web-deps into WF_WEB_PREFIX.
set(WF_WEB_PREFIX "" CACHE PATH "Prefix holding the WebAssembly builds of Bullet, SQLite, libcrypto, Vorbis")
if(NOT WF_WEB_PREFIX OR NOT EXISTS "${WF_WEB_PREFIX}/lib/libsqlite3.a")
  message(FATAL_ERROR "web: WF_WEB_PREFIX must hold the libraries scripts/web-deps builds")
endif()

set(WF_WEB_HEADERS "${CMAKE_BINARY_DIR}/web-headers")
file(MAKE_DIRECTORY "${WF_WEB_HEADERS}")
foreach(dir nlohmann glm spdlog fmt CLI stb)
  if(NOT EXISTS "${WF_WEB_HEADERS}/${dir}")
    file(CREATE_LINK "/usr/include/${dir}" "${WF_WEB_HEADERS}/${dir}" SYMBOLIC)
  endif()
endforeach()

# Exceptions are part of the code's error handling (bad files, bad options), so they are on.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

function(wf_web_interface name)
  cmake_parse_arguments(A "" "" "INCLUDES;LIBS;DEFS" ${ARGN})
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  target_include_directories(${name} SYSTEM INTERFACE ${A_INCLUDES})
  target_link_libraries(${name} INTERFACE ${A_LIBS})
  target_compile_definitions(${name} INTERFACE ${A_DEFS})
endfunction()

wf_web_interface(nlohmann_json::nlohmann_json INCLUDES "${WF_WEB_HEADERS}")
wf_web_interface(glm::glm INCLUDES "${WF_WEB_HEADERS}")
wf_web_interface(CLI11::CLI11 INCLUDES "${WF_WEB_HEADERS}")
# spdlog and fmt as header-only builds of the same Debian versions
wf_web_interface(fmt::fmt INCLUDES "${WF_WEB_HEADERS}" DEFS FMT_HEADER_ONLY=1)
wf_web_interface(spdlog::spdlog INCLUDES "${WF_WEB_HEADERS}" LIBS fmt::fmt DEFS SPDLOG_HEADER_ONLY=1)
wf_web_interface(SQLite::SQLite3 INCLUDES "${WF_WEB_PREFIX}/include" LIBS "${WF_WEB_PREFIX}/lib/libsqlite3.a")
wf_web_interface(OpenSSL::Crypto INCLUDES "${WF_WEB_PREFIX}/include" LIBS "${WF_WEB_PREFIX}/lib/libcrypto.a")
wf_web_interface(OpenSSL::SSL LIBS OpenSSL::Crypto)
set(BULLET_INCLUDE_DIRS "${WF_WEB_PREFIX}/include/bullet")
set(BULLET_LIBRARIES "${WF_WEB_PREFIX}/lib/libBulletDynamics.a"
                     "${WF_WEB_PREFIX}/lib/libBulletCollision.a" "${WF_WEB_PREFIX}/lib/libLinearMath.a")
# pkg-config finds the web Vorbis only
set(ENV{PKG_CONFIG_LIBDIR} "${WF_WEB_PREFIX}/lib/pkgconfig:${WF_WEB_PREFIX}/share/pkgconfig")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
find_package(PkgConfig REQUIRED)
# emscripten's SDL2 is a port fetched from the network; the web build uses the page's own
# events instead, so SDL2 is never looked for.
set(CMAKE_DISABLE_FIND_PACKAGE_SDL2 ON)
# the headers the older libc++ of Debian's emscripten lacks
include_directories(BEFORE SYSTEM "${CMAKE_SOURCE_DIR}/web/include")
# clang 14 warns that it found the coroutine types through std::experimental (the shim above)
add_compile_options(-Wno-deprecated-experimental-coroutine)
# pkg-config's -L for the web Vorbis (its find_library cannot see outside emscripten's sysroot)
link_directories("${WF_WEB_PREFIX}/lib")
