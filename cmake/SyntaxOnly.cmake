# With VAKLE_SYNTAX_ONLY each source is compiled for its errors and warnings only
# (scripts/clang_check.sh). Nothing is linked: libraries and programs are stamps, and so is each
# checked source's object, so a second run checks only what changed or was not reached.
if(VAKLE_SYNTAX_ONLY)
  add_compile_options(-fsyntax-only)
  foreach(lang C CXX)
    set(CMAKE_${lang}_COMPILE_OBJECT "${CMAKE_${lang}_COMPILE_OBJECT} && <CMAKE_COMMAND> -E touch <OBJECT>")
    set(CMAKE_${lang}_CREATE_STATIC_LIBRARY "<CMAKE_COMMAND> -E touch <TARGET>")
    set(CMAKE_${lang}_CREATE_SHARED_LIBRARY "<CMAKE_COMMAND> -E touch <TARGET>")
    set(CMAKE_${lang}_CREATE_SHARED_MODULE "<CMAKE_COMMAND> -E touch <TARGET>")
    set(CMAKE_${lang}_LINK_EXECUTABLE "<CMAKE_COMMAND> -E touch <TARGET>")
  endforeach()
endif()
