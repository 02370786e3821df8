# Turns the library script into a C++ source: the bytes of the script as
# the array vl_lua (no terminating zero) and their count as vl_lua_len.
# Usage: cmake -DINPUT=<script.lua> -DOUTPUT=<file.cpp> -P embed_lua.cmake
file(READ "${INPUT}" _hex HEX)
string(LENGTH "${_hex}" _hex_len)
math(EXPR _len "${_hex_len} / 2")
if(_len EQUAL 0)
  message(FATAL_ERROR "${INPUT} is empty")
endif()
# The engine turns the final newline into the terminating zero.
math(EXPR _last "${_hex_len} - 2")
string(SUBSTRING "${_hex}" ${_last} 2 _last_byte)
if(NOT _last_byte STREQUAL "0a")
  message(FATAL_ERROR "${INPUT} must end with a newline")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
# Sixteen bytes a line keeps the generated file readable.
string(REPEAT "0x[0-9a-f][0-9a-f]," 16 _line_pattern)
string(REGEX REPLACE "(${_line_pattern})" "\\1\n    " _bytes "${_bytes}")
file(WRITE "${OUTPUT}.tmp"
  "// Generated from ${INPUT} at build time; do not edit.\n"
  "#include \"script/vl_lua.h\"\n\n"
  "char vl_lua[] = {\n    ${_bytes}\n};\n"
  "const unsigned int vl_lua_len = ${_len};\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
