# vakle_game: the game's code as a static library; vakle: the program.
file(GLOB game_srcs CONFIGURE_DEPENDS
  "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/net/*.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/lobby/*.cpp"
  "${CMAKE_CURRENT_SOURCE_DIR}/minigame/*.cpp")
list(FILTER game_srcs EXCLUDE REGEX "/main\\.cpp$")

# Every layer the game may use; a layer that is not built yet is skipped.
set(game_layers platform_base platform_toml platform_fluent platform_os
  engine_core engine_window engine_render engine_ui engine_audio
  quorvex_casc quorvex_formats quorvex_data quorvex_community quorvex_render
  quorvex_online quorvex_update vakle_rules vakle_files)
set(game_deps)
foreach(layer IN LISTS game_layers)
  if(TARGET ${layer})
    list(APPEND game_deps ${layer})
  endif()
endforeach()

if(game_srcs)
  add_library(vakle_game STATIC ${game_srcs})
else()
  add_library(vakle_game INTERFACE)
endif()
get_target_property(game_kind vakle_game TYPE)
if(game_kind STREQUAL "INTERFACE_LIBRARY")
  target_include_directories(vakle_game INTERFACE "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(vakle_game INTERFACE ${game_deps})
else()
  target_include_directories(vakle_game PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
  target_link_libraries(vakle_game PUBLIC ${game_deps})
endif()

if(game_kind STREQUAL "STATIC_LIBRARY")
  # The message box of the crash hook.
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GAME_SDL2 REQUIRED IMPORTED_TARGET sdl2)
  target_link_libraries(vakle_game PRIVATE PkgConfig::GAME_SDL2)

  # The build stamp: twelve hexadecimal characters, the commit the tree was configured at.
  if(NOT DEFINED VAKLE_BUILD_STAMP)
    execute_process(COMMAND git rev-parse --short=12 HEAD
      WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}" OUTPUT_VARIABLE stamp
      OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE stamp_rc)
    if(NOT stamp_rc EQUAL 0 OR NOT stamp MATCHES "^[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]$")
      set(stamp "000000000000")
    endif()
    set(VAKLE_BUILD_STAMP "${stamp}" CACHE STRING "Build stamp of the program (12 hexadecimal characters)")
  endif()
  set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/build_id.cpp" PROPERTIES
    COMPILE_DEFINITIONS "VAKLE_BUILD_STAMP=\"${VAKLE_BUILD_STAMP}\"")

  # The built-in board files, embedded under "boards/<id>.toml".
  if(COMMAND vakle_embed_assets)
    add_library(vakle_boards INTERFACE)
    vakle_embed_assets(vakle_boards BASE "${PROJECT_SOURCE_DIR}"
      FILES "${PROJECT_SOURCE_DIR}/boards/dunkelmond.toml")
    target_link_libraries(vakle_game PUBLIC vakle_boards)
  endif()
endif()

if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/main.cpp")
  add_executable(vakle "${CMAKE_CURRENT_SOURCE_DIR}/main.cpp")
  target_link_libraries(vakle PRIVATE vakle_game)
endif()

if(VAKLE_TESTS AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/tests")
  file(GLOB_RECURSE game_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  if(game_tests)
    # The game-service double is defined later (tests/support); linked by name.
    vakle_test(vakle_game_tests SOURCES ${game_tests} LIBS vakle_game support_gameservice)
  endif()
endif()
