# Imported targets for every system library the engine links.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)

pkg_check_modules(SDL REQUIRED IMPORTED_TARGET sdl)
pkg_check_modules(SDL_IMAGE REQUIRED IMPORTED_TARGET SDL_image)
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.1-c++)
pkg_check_modules(ODE REQUIRED IMPORTED_TARGET ode)
pkg_check_modules(FTGL REQUIRED IMPORTED_TARGET ftgl)
pkg_check_modules(GLU REQUIRED IMPORTED_TARGET glu)
pkg_check_modules(GL REQUIRED IMPORTED_TARGET gl)

# SDL_sound ships no pkg-config file.
find_library(SDL_SOUND_LIBRARY NAMES SDL_sound REQUIRED)
add_library(deps_sdl_sound INTERFACE)
target_link_libraries(deps_sdl_sound INTERFACE ${SDL_SOUND_LIBRARY} PkgConfig::SDL)

add_library(deps::sdl ALIAS PkgConfig::SDL)
add_library(deps::sdl_image ALIAS PkgConfig::SDL_IMAGE)
add_library(deps::sdl_sound ALIAS deps_sdl_sound)
add_library(deps::lua ALIAS PkgConfig::LUA)
add_library(deps::ode ALIAS PkgConfig::ODE)
add_library(deps::ftgl ALIAS PkgConfig::FTGL)
add_library(deps::glu ALIAS PkgConfig::GLU)
add_library(deps::gl ALIAS PkgConfig::GL)

# System headers must not trip the project's warnings.
foreach(t PkgConfig::SDL PkgConfig::SDL_IMAGE PkgConfig::LUA PkgConfig::ODE PkgConfig::FTGL PkgConfig::GLU PkgConfig::GL)
  get_target_property(_inc ${t} INTERFACE_INCLUDE_DIRECTORIES)
  if(_inc)
    set_target_properties(${t} PROPERTIES INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${_inc}")
  endif()
endforeach()

find_package(GTest QUIET)
find_package(benchmark QUIET)

set(VORLUNE_FONT_SOURCE /usr/share/fonts/truetype/freefont/FreeSans.ttf CACHE FILEPATH "The font copied into lib/")
