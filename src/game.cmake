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

if(EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/main.cpp")
  add_executable(vakle "${CMAKE_CURRENT_SOURCE_DIR}/main.cpp")
  target_link_libraries(vakle PRIVATE vakle_game)
endif()

if(VAKLE_TESTS AND EXISTS "${CMAKE_CURRENT_SOURCE_DIR}/tests")
  file(GLOB_RECURSE game_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  if(game_tests)
    vakle_test(vakle_game_tests SOURCES ${game_tests} LIBS vakle_game)
  endif()
endif()
