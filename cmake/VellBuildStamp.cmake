# Run at every build (cmake -P): writes the build's commit stamp into a header, touching the file
# only when its text changes, so an unchanged commit rebuilds nothing.
# Inputs: SOURCE_DIR, OUTPUT, VERSION.
set(commit "unknown")
set(count "0")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --short HEAD
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(rc EQUAL 0 AND out MATCHES "^[0-9a-f]+$")
    set(commit "${out}")
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-list --count HEAD
                    OUTPUT_VARIABLE out RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(rc EQUAL 0 AND out MATCHES "^[0-9]+$")
      set(count "${out}")
    endif()
  endif()
endif()
set(text "#pragma once
// Generated at build time; do not edit.
namespace VellBuildStamp {
inline constexpr char commit[] = \"${commit}\";
inline constexpr char buildNumber[] = \"${count}\";
inline constexpr char version[] = \"${VERSION}\";
}
")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
else()
  set(old "")
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
