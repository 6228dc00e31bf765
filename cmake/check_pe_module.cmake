# Checks a Windows module from its PE headers, as the build machine's
# objdump reads them, so that it works for DLLs no test here can run:
#   cmake -DOBJDUMP=objdump -DMODULE=x.dll [-DHEADER=include/OrvanFbxExporter.h | -DNAMES=a;b]
#         [-DMACHINE=pei-i386] [-DSKIP_NAME_CHECK=ON] -P cmake/check_pe_module.cmake
# It is a DLL (of the given machine type), named OrvanFbxExporter_x86_v00.dll,
# exporting exactly the header's functions undecorated, and importing only
# the system's own DLLs. Differences are listed one per line and fail the run.
cmake_minimum_required(VERSION 3.20)

set(ORVAN_ALLOWED_IMPORTS kernel32.dll advapi32.dll bcrypt.dll msvcrt.dll)
set(ORVAN_MODULE_FILE_NAME OrvanFbxExporter_x86_v00.dll)

if(NOT OBJDUMP)
  set(OBJDUMP objdump)
endif()
if(NOT NAMES)
  get_filename_component(PROJECT_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR} DIRECTORY)
  include(${CMAKE_CURRENT_LIST_DIR}/orvan.cmake)
  orvan_read_interface_names(NAMES)
endif()

execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE dump ERROR_VARIABLE dump_error
                RESULT_VARIABLE dump_result)
if(NOT dump_result EQUAL 0)
  message(FATAL_ERROR "cannot read ${MODULE}: ${dump_error}")
endif()

set(problems "")
string(REGEX MATCH "file format ([a-z0-9-]+)" format_line "${dump}")
set(format "${CMAKE_MATCH_1}")
if(NOT format MATCHES "^pei-")
  string(APPEND problems "not a PE image: ${format}\n")
elseif(MACHINE AND NOT format STREQUAL MACHINE)
  string(APPEND problems "machine type ${format}, expected ${MACHINE}\n")
endif()
string(REGEX MATCH "Characteristics[^\n]*\n(([\t ]+[^\n]*\n)*)" flags "${dump}")
if(NOT flags MATCHES "DLL")
  string(APPEND problems "not marked as a DLL\n")
endif()

# The export table: the module's own name and one line per exported name.
set(exported "")
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table[^\n]*\n(([\t ]+\\[[^\n]*\n)*)" table "${dump}")
string(REGEX MATCHALL "\\[ *[0-9]+\\][^\n]*" rows "${CMAKE_MATCH_1}")
foreach(row IN LISTS rows)
  string(REGEX MATCH "([^ \t]+)$" name "${row}")
  list(APPEND exported "${name}")
endforeach()
get_filename_component(file_name ${MODULE} NAME)
if(NOT SKIP_NAME_CHECK)
  if(NOT file_name STREQUAL ORVAN_MODULE_FILE_NAME)
    string(APPEND problems "file named ${file_name}, expected ${ORVAN_MODULE_FILE_NAME}\n")
  endif()
  string(REGEX MATCH "\nName[ \t]+[0-9a-fA-F]+ ([^\n]+)" export_name "${dump}")
  if(export_name AND NOT CMAKE_MATCH_1 STREQUAL ORVAN_MODULE_FILE_NAME)
    string(APPEND problems "export table names the module ${CMAKE_MATCH_1}\n")
  endif()
endif()

foreach(e IN LISTS exported)
  if(NOT e IN_LIST NAMES)
    string(APPEND problems "exported but not declared: ${e}\n")
  endif()
endforeach()
foreach(d IN LISTS NAMES)
  if(NOT d IN_LIST exported)
    string(APPEND problems "declared but not exported: ${d}\n")
  endif()
endforeach()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
set(imported "")
foreach(line IN LISTS imports)
  string(REGEX REPLACE "^DLL Name: *" "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" lower)
  list(APPEND imported "${dll}")
  if(NOT lower IN_LIST ORVAN_ALLOWED_IMPORTS)
    string(APPEND problems "imports ${dll}, which is not a system DLL\n")
  endif()
endforeach()

list(LENGTH exported export_count)
message(STATUS "${file_name}: ${format}, ${export_count} exports, imports ${imported}")
if(problems)
  message(FATAL_ERROR "${MODULE}:\n${problems}")
endif()
