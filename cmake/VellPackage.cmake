# vell_add_package(NAME [DEPENDS libs...])
# One library per package: every .cpp under src/ (and the folder itself), public headers in include/.
function(vell_add_package name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;TEST_DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/include/*.h)
  list(FILTER sources INCLUDE REGEX "\\.cpp$|\\.h$")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  if(VELL_BUILD_TESTS AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    vell_add_tests(${name} ${CMAKE_CURRENT_SOURCE_DIR}/tests "${ARG_TEST_DEPENDS}")
  endif()
endfunction()

# A test's own code is checked, never timed, and a third of its compile at -O2 goes into
# optimising it (the code under test keeps the build's level). With g++, -Og keeps the flow
# analysis that -Wmaybe-uninitialized needs; clang (the sanitizer build, -O1) warns without it,
# so its tests take -O0, a fifth less compile time with the sanitizers' checks (and, where the
# build is hardened, without _FORTIFY_SOURCE, which the C library refuses unoptimised).
# Nor are they compiled in batches: a test is one source, which a batch would only wrap (and g++
# would then read it as a header, warning of every lambda that captures a file-local type).
function(vell_test_build_options target)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Og)
    elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
      target_compile_options(${target} PRIVATE -O0 -U_FORTIFY_SOURCE)
    endif()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF)
endfunction()

# Reading Qt's headers is a third of a test's compile, and every test reads the same ones: they are
# compiled once into a precompiled header that each test program loads (VELL_TEST_PCH=OFF: none).
# Two kinds: Qt Core alone, and with Qt Gui and Qt Widgets for the tests of what draws. Each comes
# from a target of its own built with the tests' options, so its flags match those of the tests
# that load it. Qt Test's own headers stay out: they change with the Qt modules a test links.
option(VELL_TEST_PCH "Precompile the Qt headers the tests read" ON)

function(vell_test_pch_target kind out)
  set(name vell_test_pch_${kind})
  if(NOT TARGET ${name})
    add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/VellTestPch.cpp)
    if(kind STREQUAL "widgets")
      target_link_libraries(${name} PRIVATE Qt6::Widgets)
      target_precompile_headers(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/VellTestPchWidgets.h)
    else()
      target_link_libraries(${name} PRIVATE Qt6::Core)
      target_precompile_headers(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/VellTestPchCore.h)
    endif()
    set_target_properties(${name} PROPERTIES AUTOMOC OFF)
    vell_test_build_options(${name})
  endif()
  set(${out} ${name} PARENT_SCOPE)
endfunction()

# Whether target (or anything it links, followed through targets) links Qt Widgets.
function(vell_links_widgets target out)
  set(todo ${target})
  set(seen "")
  set(found FALSE)
  while(todo AND NOT found)
    list(POP_FRONT todo t)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" t "${t}")
    if(t IN_LIST seen OR NOT TARGET ${t})
      continue()
    endif()
    list(APPEND seen ${t})
    get_target_property(aliased ${t} ALIASED_TARGET)
    if(aliased)
      set(t ${aliased})
    endif()
    if(t MATCHES "^Qt6::Widgets(Private)?$")
      set(found TRUE)
      break()
    endif()
    get_target_property(type ${t} TYPE)
    set(props INTERFACE_LINK_LIBRARIES)
    if(NOT type STREQUAL "INTERFACE_LIBRARY" AND NOT t MATCHES "^Qt6::")
      list(APPEND props LINK_LIBRARIES)
    endif()
    foreach(prop ${props})
      get_target_property(libs ${t} ${prop})
      if(libs)
        list(APPEND todo ${libs})
      endif()
    endforeach()
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# A test program (or its support library) loads the precompiled Qt headers that fit what it links.
function(vell_test_use_pch target)
  if(NOT VELL_TEST_PCH)
    return()
  endif()
  vell_links_widgets(${target} widgets)
  if(widgets)
    vell_test_pch_target(widgets pch)
  else()
    vell_test_pch_target(core pch)
  endif()
  target_precompile_headers(${target} REUSE_FROM ${pch})
endfunction()

# A test's class is declared in its .cpp, which ends with #include "tst_NAME.moc". moc reads that
# file alone: what automatic moc adds per program (a compiler run for its macros, moc following
# every include through Qt's headers) gives the same output and cost more than a second a test.
function(vell_test_moc target src)
  get_filename_component(tname ${src} NAME_WE)
  set(mocdir ${CMAKE_CURRENT_BINARY_DIR}/${target}_moc)
  set(moc ${mocdir}/${tname}.moc)
  add_custom_command(OUTPUT ${moc}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${mocdir}
                     COMMAND Qt6::moc ${src} -o ${moc}
                     DEPENDS ${src} Qt6::moc
                     COMMENT "moc ${tname}.cpp"
                     VERBATIM)
  set_source_files_properties(${moc} PROPERTIES HEADER_FILE_ONLY ON)
  target_sources(${target} PRIVATE ${moc})
  target_include_directories(${target} PRIVATE ${mocdir})
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

# Each tests/tst_*.cpp becomes one Qt Test executable and one CTest test. Optional
# tests/support/*.cpp|*.h are compiled into a helper library shared by that package's tests.
# extra: further libraries the tests link (another package's test support, say).
function(vell_add_tests lib dir extra)
  file(GLOB tests CONFIGURE_DEPENDS ${dir}/tst_*.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${dir}/support/*.cpp ${dir}/support/*.h)
  set(supportlib "")
  if(support)
    set(supportlib ${lib}TestSupport)
    add_library(${supportlib} STATIC ${support})
    target_include_directories(${supportlib} PUBLIC ${dir}/support PRIVATE ${dir}/../src)
    target_link_libraries(${supportlib} PUBLIC ${lib} ${extra} Qt6::Test Qt6::Network)
    vell_test_build_options(${supportlib})
    vell_test_use_pch(${supportlib})
  endif()
  foreach(src ${tests})
    get_filename_component(tname ${src} NAME_WE)
    set(target ${lib}_${tname})
    add_executable(${target} ${src})
    vell_test_moc(${target} ${src})
    set_property(GLOBAL APPEND PROPERTY VELL_TESTS_OF_${lib} ${target})
    target_link_libraries(${target} PRIVATE ${lib} ${supportlib} ${extra} Qt6::Test VellTestPrerequisite)
    # Tests reach a package's internals through its private headers in src/.
    target_include_directories(${target} PRIVATE ${dir} ${dir}/../src)
    target_compile_definitions(${target} PRIVATE VELL_TEST_DATA_DIR="${dir}/data")
    vell_test_build_options(${target})
    vell_test_use_pch(${target})
    add_test(NAME ${target}
             COMMAND ${PROJECT_SOURCE_DIR}/cmake/run-test.sh $<TARGET_FILE:${target}>)
    set_tests_properties(${target} PROPERTIES TIMEOUT 600)
  endforeach()
endfunction()

# vell_add_link_check(NAME name LIBS packages... FORBID libraries...)
# One CTest test that reads the dynamic section of every test program of the named packages and
# fails when one of them needs a forbidden shared library (FORBID names as in the file name:
# Qt6Widgets for libQt6Widgets.so.6, xcb for libxcb*.so). A layer that must not draw is kept
# that way by its own tests: they link everything the layer links.
function(vell_add_link_check)
  cmake_parse_arguments(ARG "" "NAME" "LIBS;FORBID" ${ARGN})
  set(files "")
  foreach(lib ${ARG_LIBS})
    get_property(targets GLOBAL PROPERTY VELL_TESTS_OF_${lib})
    foreach(t ${targets})
      string(APPEND files "$<TARGET_FILE:${t}>\n")
    endforeach()
  endforeach()
  set(list ${CMAKE_BINARY_DIR}/${ARG_NAME}.files)
  file(GENERATE OUTPUT ${list} CONTENT "${files}")
  find_program(VELL_READELF NAMES readelf ${CMAKE_READELF} REQUIRED)
  string(REPLACE ";" "|" forbid "${ARG_FORBID}")
  add_test(NAME ${ARG_NAME}
           COMMAND ${CMAKE_COMMAND} -DREADELF=${VELL_READELF} -DFILES=${list} "-DFORBID=${forbid}"
                   -P ${PROJECT_SOURCE_DIR}/cmake/VellLinkCheck.cmake)
endfunction()
