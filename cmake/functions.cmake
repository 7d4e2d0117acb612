# Build functions shared by every folder.

set(SOAP_TOOLS ${CMAKE_SOURCE_DIR}/tools)
set(SOAP_IDL_DIR ${CMAKE_BINARY_DIR}/idl)
set(WIDL_FLAGS -I/usr/include/wine/wine/windows -L/usr/lib/i386-linux-gnu/wine/i386-windows
               -I${CMAKE_SOURCE_DIR}/include -I${CMAKE_CURRENT_SOURCE_DIR})
file(MAKE_DIRECTORY ${SOAP_IDL_DIR})

# Windows form of a build path, as Wine's Z: drive shows it.
function(soap_windows_path out path)
  string(REPLACE "/" "\\" p "${path}")
  set(${out} "Z:${p}" PARENT_SCOPE)
endfunction()

# soap_idl(<target> <file.idl> [TLB]): widl makes <name>.h and <name>_i.c (the GUIDs),
# and with TLB <name>.tlb, all in the idl folder of the build.
# <target> is an interface library: link it to get the header and the GUIDs.
function(soap_idl target idl)
  cmake_parse_arguments(A "TLB" "" "" ${ARGN})
  get_filename_component(name ${idl} NAME_WE)
  get_filename_component(idl_abs ${idl} ABSOLUTE)
  get_filename_component(idl_dir ${idl_abs} DIRECTORY)
  set(h ${SOAP_IDL_DIR}/${name}.h)
  set(c ${SOAP_IDL_DIR}/${name}_i.c)
  set(outs ${h} ${c})
  set(cmds COMMAND ${WIDL} ${WIDL_FLAGS} -I${idl_dir} -h -o ${h} ${idl_abs}
           COMMAND ${WIDL} ${WIDL_FLAGS} -I${idl_dir} -u -o ${c} ${idl_abs})
  if(A_TLB)
    set(tlb ${SOAP_IDL_DIR}/${name}.tlb)
    list(APPEND outs ${tlb})
    list(APPEND cmds COMMAND ${WIDL} ${WIDL_FLAGS} -I${idl_dir} -t -o ${tlb} ${idl_abs})
  endif()
  add_custom_command(OUTPUT ${outs} ${cmds} DEPENDS ${idl_abs} VERBATIM)
  add_custom_target(${target}_gen DEPENDS ${outs})
  add_library(${target} STATIC ${c})
  set_source_files_properties(${c} PROPERTIES COMPILE_OPTIONS "-Wno-error")
  add_dependencies(${target} ${target}_gen)
  target_include_directories(${target} PUBLIC ${SOAP_IDL_DIR})
  target_link_libraries(${target} PUBLIC uuid ole32 oleaut32)
endfunction()

# soap_tlb(<target> <file.idl>): only the type library, for test fixtures; it lands in bin.
function(soap_tlb target idl)
  get_filename_component(name ${idl} NAME_WE)
  get_filename_component(idl_abs ${idl} ABSOLUTE)
  get_filename_component(idl_dir ${idl_abs} DIRECTORY)
  set(tlb ${CMAKE_BINARY_DIR}/bin/${name}.tlb)
  add_custom_command(OUTPUT ${tlb}
    COMMAND ${WIDL} ${WIDL_FLAGS} -I${idl_dir} -t -o ${tlb} ${idl_abs}
    DEPENDS ${idl_abs} VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${tlb})
endfunction()

# soap_com_server(<target> SOURCES ... DEF <file.def> [LIBS ...]): an in-process server DLL.
function(soap_com_server target)
  cmake_parse_arguments(A "" "DEF" "SOURCES;LIBS" ${ARGN})
  add_library(${target} SHARED ${A_SOURCES} ${A_DEF})
  target_link_libraries(${target} PRIVATE soap_common ${A_LIBS})
  target_include_directories(${target} PRIVATE ${SOAP_IDL_DIR})
endfunction()

# soap_test(<name> COMMAND <target or program> [args...] [MACHINE m] [XVFB]
#           [SERVER_MACHINE m] [SERVER_PORT p] [SERVER_SETUP cmd...] [SERVER_COMMAND cmd...]
#           [ENV VAR=value...])
# Registers a ctest test that runs under Wine through tools/run-test, which gives each test
# program ports of its own (TEST_PORT); "{port}" in the SERVER_ options stands for it.
function(soap_test name)
  cmake_parse_arguments(A "XVFB" "MACHINE;SERVER_MACHINE;SERVER_PORT"
                        "COMMAND;SERVER_COMMAND;SERVER_SETUP;ENV" ${ARGN})
  list(GET A_COMMAND 0 first)
  list(REMOVE_AT A_COMMAND 0)
  if(TARGET ${first})
    set(first $<TARGET_FILE:${first}>)
  endif()
  add_test(NAME ${name} COMMAND ${SOAP_TOOLS}/run-test ${first} ${A_COMMAND})
  set(env PREFIX_ROOT=${CMAKE_BINARY_DIR}/prefixes ${A_ENV})
  if(A_MACHINE)
    list(APPEND env MACHINE=${A_MACHINE})
  endif()
  if(A_XVFB)
    list(APPEND env XVFB=1)
  endif()
  if(A_SERVER_COMMAND)
    string(JOIN " " sc ${A_SERVER_COMMAND})
    list(APPEND env "SERVER_COMMAND=${sc}")
    if(A_SERVER_MACHINE)
      list(APPEND env SERVER_MACHINE=${A_SERVER_MACHINE})
    endif()
    if(A_SERVER_PORT)
      list(APPEND env SERVER_PORT=${A_SERVER_PORT})
    endif()
    if(A_SERVER_SETUP)
      string(JOIN " " ss ${A_SERVER_SETUP})
      list(APPEND env "SERVER_SETUP=${ss}")
    endif()
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT 600)
endfunction()

# soap_gtest(<name> SOURCES ... [LIBS ...] [any soap_test option]): a GoogleTest program and its test.
function(soap_gtest name)
  cmake_parse_arguments(A "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE soap_testsupport gmock_main ${A_LIBS})
  soap_test(${name} COMMAND ${name} ${A_UNPARSED_ARGUMENTS})
endfunction()
