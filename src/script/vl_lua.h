#ifndef VORLUNE_SCRIPT_VL_LUA_H
#define VORLUNE_SCRIPT_VL_LUA_H

// The built-in library script (vl_lua.lua), embedded at build time: its
// vl_lua_len bytes of text, the last a newline, with no terminating zero.
// vl::register_functions turns that newline into the zero.
extern char vl_lua[];
extern const unsigned int vl_lua_len;

#endif
