# starloom_embed_shaders(<target> <header-name> [BINDINGS <header.h>] <file.glsl>...)
# Generates <header-name> in the target's build folder: one `inline constexpr std::string_view` per file,
# named after the file (compute_line.glsl -> compute_line_glsl) inside the namespace `<target>_shaders`
# (render_shaders::compute_line_glsl), so GLSL stays in .glsl files yet ships inside the binary. The namespace
# keeps two targets' files of the same name apart: without it both libraries would define one symbol with two
# different texts and the linker would silently keep one of them. The header is regenerated whenever a source
# file changes.
# BINDINGS names the module's binding-slot header (plain #defines, valid as C++ and as GLSL): its text goes
# into every shader right after the #version line, followed by `#line 2`, so the C++ and the GLSL share one
# definition of each slot and driver messages still carry the .glsl file's own line numbers.
function(starloom_embed_shaders target header)
  cmake_parse_arguments(EMBED "" "BINDINGS" "" ${ARGN})
  set(out_dir ${CMAKE_CURRENT_BINARY_DIR}/embedded)
  set(out ${out_dir}/${header})
  set(inputs)
  foreach(f IN LISTS EMBED_UNPARSED_ARGUMENTS)
    get_filename_component(abs ${f} ABSOLUTE)
    list(APPEND inputs ${abs})
  endforeach()
  set(bindings "")
  if(EMBED_BINDINGS)
    get_filename_component(bindings ${EMBED_BINDINGS} ABSOLUTE)
  endif()
  string(MAKE_C_IDENTIFIER "${target}_shaders" namespace)
  # A list would be split into separate shell words; hand it over joined by '|' instead.
  list(JOIN inputs "|" joined)
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} "-DINPUTS=${joined}" -DNAMESPACE=${namespace} "-DBINDINGS=${bindings}"
            -P ${STARLOOM_EMBED_SCRIPT}
    DEPENDS ${inputs} ${bindings} ${STARLOOM_EMBED_SCRIPT}
    COMMENT "Embedding shaders into ${header}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  target_include_directories(${target} PUBLIC ${out_dir})
endfunction()
set(STARLOOM_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/embed_shaders_run.cmake)
