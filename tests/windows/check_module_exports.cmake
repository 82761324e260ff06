# cmake -DOBJDUMP=... -DMODULE=quarv.ax -DPOINTER_SIZE=4|8 -P check_module_exports.cmake
# Fails unless the module is the PE image of its build's pointer size (PE32
# for 32-bit hosts, PE32+ for 64-bit ones) and exports exactly the five entry
# points by their plain names at ordinals 1 to 5. On 32-bit x86 the compiler
# decorates __stdcall names (DllGetClassObject@12); a host looks the entry
# points up by their plain names, so a decorated export, or a decorated twin
# beside the plain one, is a module that some hosts cannot use.
execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
    message(FATAL_ERROR "objdump failed on ${MODULE}")
endif()

if(POINTER_SIZE EQUAL 4)
    set(magic "010b")
else()
    set(magic "020b")
endif()
if(NOT dump MATCHES "\nMagic[ \t]+${magic}")
    string(REGEX MATCH "\nMagic[ \t]+([0-9a-f]+)" _ "${dump}")
    set(found "${CMAKE_MATCH_1}")
    message(FATAL_ERROR "${MODULE}: expected optional-header magic ${magic}, found '${found}'")
endif()

string(REGEX MATCH "Ordinal Base ([0-9]+)" _ "${dump}")
if(NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "${MODULE}: no export table")
endif()
set(base ${CMAKE_MATCH_1})

# The name table: "[index] name", the index counted from the ordinal base,
# up to the first empty line. Cut out by position: a regular expression
# that spans the rest of the dump (the function table runs to tens of
# thousands of lines) overflows CMake's matcher.
string(REPLACE "\r" "" dump "${dump}")
string(FIND "${dump}" "[Ordinal/Name Pointer] Table\n" at)
if(at EQUAL -1)
    message(FATAL_ERROR "${MODULE}: no export name table")
endif()
string(SUBSTRING "${dump}" ${at} -1 table)
string(FIND "${table}" "\n\n" end)
if(NOT end EQUAL -1)
    string(SUBSTRING "${table}" 0 ${end} table)
endif()
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\r\n]+" entries "${table}")
set(found "")
foreach(entry IN LISTS entries)
    string(REGEX REPLACE "^\\[ *([0-9]+)\\] +(.*)$" "\\1" index "${entry}")
    string(REGEX REPLACE "^\\[ *([0-9]+)\\] +(.*)$" "\\2" name "${entry}")
    string(STRIP "${name}" name)
    math(EXPR ordinal "${base} + ${index}")
    message(STATUS "export ${ordinal} ${name}")
    list(APPEND found "${ordinal}=${name}")
endforeach()

set(expected 1=DllCanUnloadNow 2=DllGetClassObject 3=DllMain 4=DllRegisterServer 5=DllUnregisterServer)
list(SORT found)
if(NOT found STREQUAL expected)
    string(REPLACE ";" ", " found "${found}")
    string(REPLACE ";" ", " expected "${expected}")
    message(FATAL_ERROR "${MODULE} exports ${found}; expected ${expected}")
endif()
