# vakle_game: the game's code as a static library; vakle: the program.
# Sources: every .cpp under src/ except shell/main.cpp, the tests and the folders that are libraries
# of their own (rules/, files/, texts/).
file(GLOB_RECURSE game_srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
list(FILTER game_srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/shell/main\\.cpp$")
list(FILTER game_srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/(tests|rules|files|texts)/")

find_package(PkgConfig REQUIRED)
pkg_check_modules(GAME_SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(GAME_HARFBUZZ REQUIRED IMPORTED_TARGET harfbuzz)
pkg_check_modules(GAME_JPEG REQUIRED IMPORTED_TARGET libjpeg)
find_package(CURL REQUIRED)

add_library(vakle_game STATIC ${game_srcs})
target_include_directories(vakle_game PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}")
target_link_libraries(vakle_game
  PUBLIC platform_base platform_toml platform_fluent platform_os
    engine_core engine_window engine_render engine_ui engine_audio
    quorvex_casc quorvex_formats quorvex_data quorvex_community quorvex_render
    quorvex_online quorvex_update vakle_rules vakle_files vakle_texts
  # The message box of the crash hook and the system's preferred languages; the HTTP client of the
  # web pictures and the crash report; the Unicode classes of the report's BattleTag scrub; the
  # web pictures' JPEG decoder.
  PRIVATE PkgConfig::GAME_SDL2 PkgConfig::GAME_HARFBUZZ CURL::libcurl platform_json PkgConfig::GAME_JPEG)
vakle_precompile(vakle_game <spdlog/spdlog.h> <nlohmann/json.hpp>)
vakle_heavy(vakle_game)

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
set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/common/build_id.cpp" PROPERTIES
  COMPILE_DEFINITIONS "VAKLE_BUILD_STAMP=\"${VAKLE_BUILD_STAMP}\"")

# The built-in board files, embedded under "boards/<id>.toml".
add_library(vakle_boards INTERFACE)
vakle_embed_assets(vakle_boards BASE "${PROJECT_SOURCE_DIR}"
  FILES "${PROJECT_SOURCE_DIR}/boards/dunkelmond.toml")
target_link_libraries(vakle_game PUBLIC vakle_boards)

# The interface's fonts and pictures, embedded under "fonts/..." and "ui/...".
add_library(vakle_ui_assets INTERFACE)
vakle_embed_assets(vakle_ui_assets BASE "${PROJECT_SOURCE_DIR}/assets" FILES
  "${PROJECT_SOURCE_DIR}/assets/fonts/LilitaOne-Regular.ttf"
  "${PROJECT_SOURCE_DIR}/assets/fonts/Nunito-Bold.ttf"
  "${PROJECT_SOURCE_DIR}/assets/fonts/Nunito-Black.ttf"
  "${PROJECT_SOURCE_DIR}/assets/ui/logo.png" "${PROJECT_SOURCE_DIR}/assets/ui/backdrop.png"
  "${PROJECT_SOURCE_DIR}/assets/ui/sword.png" "${PROJECT_SOURCE_DIR}/assets/ui/shield.png"
  "${PROJECT_SOURCE_DIR}/assets/ui/leaf.png" "${PROJECT_SOURCE_DIR}/assets/ui/crown.png"
  "${PROJECT_SOURCE_DIR}/assets/ui/moon.png" "${PROJECT_SOURCE_DIR}/assets/ui/coin.png"
  "${PROJECT_SOURCE_DIR}/assets/ui/lock.png" "${PROJECT_SOURCE_DIR}/assets/ui/cross.png"
  "${PROJECT_SOURCE_DIR}/assets/ui/circle.png" "${PROJECT_SOURCE_DIR}/assets/ui/square.png"
  "${PROJECT_SOURCE_DIR}/assets/ui/triangle.png")
target_link_libraries(vakle_game PUBLIC vakle_ui_assets)

# The window icon (drawn by scripts/draw_icon.py), embedded as "icon/window.png".
add_library(vakle_icon_assets INTERFACE)
vakle_embed_assets(vakle_icon_assets BASE "${PROJECT_SOURCE_DIR}/assets" FILES
  "${PROJECT_SOURCE_DIR}/assets/icon/window.png")
target_link_libraries(vakle_game PUBLIC vakle_icon_assets)

# The board's space pictures (drawn by scripts/draw_board_art.py), embedded under "board/...".
add_library(vakle_board_assets INTERFACE)
vakle_embed_assets(vakle_board_assets BASE "${PROJECT_SOURCE_DIR}/assets" FILES
  "${PROJECT_SOURCE_DIR}/assets/board/start.png" "${PROJECT_SOURCE_DIR}/assets/board/blue.png"
  "${PROJECT_SOURCE_DIR}/assets/board/red.png" "${PROJECT_SOURCE_DIR}/assets/board/event.png"
  "${PROJECT_SOURCE_DIR}/assets/board/shop.png" "${PROJECT_SOURCE_DIR}/assets/board/wheel.png"
  "${PROJECT_SOURCE_DIR}/assets/board/duel.png" "${PROJECT_SOURCE_DIR}/assets/board/thief.png"
  "${PROJECT_SOURCE_DIR}/assets/board/jail.png" "${PROJECT_SOURCE_DIR}/assets/board/moon.png")
target_link_libraries(vakle_game PUBLIC vakle_board_assets)

# The die's face picture (drawn by scripts/draw_die_faces.py), embedded as "dice/faces.png".
add_library(vakle_dice_assets INTERFACE)
vakle_embed_assets(vakle_dice_assets BASE "${PROJECT_SOURCE_DIR}/assets" FILES
  "${PROJECT_SOURCE_DIR}/assets/dice/faces.png")
target_link_libraries(vakle_game PUBLIC vakle_dice_assets)

# The podium's place pictures (drawn by scripts/draw_podium_places.py), embedded under "podium/...".
add_library(vakle_podium_assets INTERFACE)
vakle_embed_assets(vakle_podium_assets BASE "${PROJECT_SOURCE_DIR}/assets" FILES
  "${PROJECT_SOURCE_DIR}/assets/podium/first.png" "${PROJECT_SOURCE_DIR}/assets/podium/second.png"
  "${PROJECT_SOURCE_DIR}/assets/podium/third.png")
target_link_libraries(vakle_game PUBLIC vakle_podium_assets)

# The what's-new texts and patch notes in German and English, embedded under "tools/...".
add_library(vakle_news_texts INTERFACE)
vakle_embed_assets(vakle_news_texts BASE "${PROJECT_SOURCE_DIR}" FILES
  "${PROJECT_SOURCE_DIR}/tools/NEUES.txt" "${PROJECT_SOURCE_DIR}/tools/NEWS.txt"
  "${PROJECT_SOURCE_DIR}/tools/PATCHNOTES.txt" "${PROJECT_SOURCE_DIR}/tools/PATCHNOTES.en.txt")
target_link_libraries(vakle_game PUBLIC vakle_news_texts)

add_executable(vakle "${CMAKE_CURRENT_SOURCE_DIR}/shell/main.cpp")
target_link_libraries(vakle PRIVATE vakle_game)

if(VAKLE_TESTS)
  file(GLOB_RECURSE game_tests CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp")
  # The game-service double is defined later (tests/support); linked by name.
  vakle_test(vakle_game_tests SOURCES ${game_tests} LIBS vakle_game support_workdir support_gameservice support_board
    support_display support_temp support_data support_models support_http support_update
    PCH <spdlog/spdlog.h> <nlohmann/json.hpp>)
  vakle_heavy(vakle_game_tests)
  # The start-check test runs a copy of the program.
  add_dependencies(vakle_game_tests vakle)
  set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/tests/shell_app_test.cpp" PROPERTIES
    COMPILE_DEFINITIONS "VAKLE_PROGRAM=\"$<TARGET_FILE:vakle>\"")
  # The catalogue test reads the game's sources (__FILE__ is relative under the compiler cache).
  set_source_files_properties("${CMAKE_CURRENT_SOURCE_DIR}/tests/i18n_test.cpp" PROPERTIES
    COMPILE_DEFINITIONS "VAKLE_SOURCE_DIR=\"${CMAKE_CURRENT_SOURCE_DIR}\"")
endif()

# Build settings the update, crash-report and picture code read: cache variables with their
# defaults, written into one generated header. Release builds set their own site, channel and key.
set(VAKLE_RELEASE "1794862063" CACHE STRING "Release number the updater compares (0 switches updates off)")
set(VAKLE_VERSION "1.0.0" CACHE STRING "Version text")
set(VAKLE_EDITION "rodo" CACHE STRING "Edition")
set(VAKLE_APP_ID "kelvoruvakle-beta" CACHE STRING "App id a release must carry")
set(VAKLE_SITE "https://kelvoruvakle.example/" CACHE STRING "The maker's web site (HTTPS, ending in /)")
set(VAKLE_CHANNEL "rodo-47f3b2c14ed1/" CACHE STRING "Update channel folder: rodo- and 12 lower-case hex digits and /")
set(VAKLE_CHANNEL_KEY "66f5aaaa474a5f3f91f5e285cc6c3df262cbc1c625a05cff920031064a881ffc"
  CACHE STRING "Ed25519 public key of the update channel, 64 hex digits")
# The vendor's public download page of its launcher, opened by the install screen's button.
set(VAKLE_DOWNLOAD_PAGE "https://download.battle.net/" CACHE STRING "The vendor's download page of its launcher")
if(NOT VAKLE_RELEASE MATCHES "^[0-9]+$")
  message(FATAL_ERROR "VAKLE_RELEASE must be a decimal number")
endif()
if(NOT VAKLE_SITE MATCHES "^https://.*/$")
  message(FATAL_ERROR "VAKLE_SITE must be an HTTPS address ending in /")
endif()
if(NOT VAKLE_CHANNEL MATCHES "^rodo-[0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f][0-9a-f]/$")
  message(FATAL_ERROR "VAKLE_CHANNEL must be rodo- with 12 lower-case hex digits and /")
endif()
if(NOT VAKLE_CHANNEL_KEY MATCHES "^[0-9a-f]+$")
  message(FATAL_ERROR "VAKLE_CHANNEL_KEY must be 64 lower-case hex digits")
endif()
string(LENGTH "${VAKLE_CHANNEL_KEY}" key_length)
if(NOT key_length EQUAL 64)
  message(FATAL_ERROR "VAKLE_CHANNEL_KEY must be 64 lower-case hex digits")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1, " VAKLE_CHANNEL_KEY_BYTES "${VAKLE_CHANNEL_KEY}")
configure_file("${CMAKE_CURRENT_SOURCE_DIR}/common/build_settings.hpp.in"
  "${CMAKE_CURRENT_BINARY_DIR}/generated/vakle/build_settings.hpp" @ONLY)
target_include_directories(vakle_game PUBLIC "${CMAKE_CURRENT_BINARY_DIR}/generated")
