# vorlune_warnings(target): the project's own warning flags.
function(vorlune_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(VORLUNE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
