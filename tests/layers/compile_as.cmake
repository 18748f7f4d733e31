# Compiles PROBE with the flags the build uses for FLAGS_OF (a source of some
# layer, from compile_commands.json), syntax only, and checks that it compiles
# (EXPECT=pass) or does not (EXPECT=fail). So an include that the layer may not
# make is proven to fail with exactly that layer's include paths.
#   cmake -DBUILD_DIR=... -DFLAGS_OF=... -DPROBE=... -DEXPECT=pass|fail -P compile_as.cmake
file(READ ${BUILD_DIR}/compile_commands.json database)
string(JSON entries LENGTH "${database}")
math(EXPR last "${entries} - 1")
set(command "")
foreach(i RANGE ${last})
    string(JSON file GET "${database}" ${i} file)
    if(file STREQUAL FLAGS_OF)
        string(JSON command GET "${database}" ${i} command)
        string(JSON directory GET "${database}" ${i} directory)
        break()
    endif()
endforeach()
if(command STREQUAL "")
    message(FATAL_ERROR "no compile command for ${FLAGS_OF}")
endif()

# Keep the compiler and its flags; drop the output, dependency and source arguments.
separate_arguments(arguments UNIX_COMMAND "${command}")
set(probe_command "")
set(skip_next FALSE)
foreach(argument IN LISTS arguments)
    if(skip_next)
        set(skip_next FALSE)
    elseif(argument MATCHES "^-(o|c|MT|MF)$")
        set(skip_next TRUE)
    elseif(NOT argument MATCHES "^-MD$|^ccache$")
        list(APPEND probe_command "${argument}")
    endif()
endforeach()
list(APPEND probe_command -fsyntax-only ${PROBE})

execute_process(COMMAND ${probe_command} WORKING_DIRECTORY ${directory}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
get_filename_component(probe_name ${PROBE} NAME)
if(EXPECT STREQUAL "pass" AND NOT result EQUAL 0)
    message(FATAL_ERROR "${probe_name} should compile with the flags of ${FLAGS_OF}:\n${output}")
elseif(EXPECT STREQUAL "fail" AND result EQUAL 0)
    message(FATAL_ERROR "${probe_name} compiled with the flags of ${FLAGS_OF}, but its include crosses the layers")
elseif(EXPECT STREQUAL "fail" AND NOT output MATCHES "No such file or directory")
    message(FATAL_ERROR "${probe_name} failed for another reason than the include:\n${output}")
endif()
message(STATUS "${probe_name} with the flags of ${FLAGS_OF}: ${EXPECT} as expected")
