# Builds files into the executable with the assembler's .incbin: fast to compile even for
# megabytes, and the bytes stay read-only data. Each file becomes a pair of symbols
# <symbol> and <symbol>_end; the build reruns when the file changes.
function(tornavix_embed target symbol file)
  set(src "${CMAKE_CURRENT_BINARY_DIR}/embed_${symbol}.cpp")
  file(WRITE "${src}.in"
"// Generated: embeds ${file}
extern \"C\" const unsigned char ${symbol}[];
extern \"C\" const unsigned char ${symbol}_end[];
#ifdef _WIN32
#define TVX_RODATA \".section .rdata,\\\"dr\\\"\\n\"
#else
#define TVX_RODATA \".section .rodata\\n\"
#endif
__asm__(TVX_RODATA \".balign 16\\n.globl ${symbol}\\n${symbol}:\\n.incbin \\\"${file}\\\"\\n\"
        \".globl ${symbol}_end\\n${symbol}_end:\\n.byte 0\\n.text\\n\");
")
  configure_file("${src}.in" "${src}" COPYONLY)
  set_source_files_properties("${src}" PROPERTIES OBJECT_DEPENDS "${file}")
  target_sources(${target} PRIVATE "${src}")
endfunction()

# The library files served under /lib/: each is taken from node_modules at build time,
# gzip-compressed (mode gz), or taken as it is (mode raw: already compressed, or not served),
# embedded, and listed by its stored name in a generated table `tvxLibraryTable`.
# Arguments: target, then triples of stored name, source file, mode.
function(tornavix_embed_libs target)
  set(entries "")
  set(decls "")
  set(index 0)
  set(args ${ARGN})
  list(LENGTH args n)
  while(index LESS n)
    list(GET args ${index} stored)
    math(EXPR i1 "${index} + 1")
    math(EXPR i2 "${index} + 2")
    list(GET args ${i1} source)
    list(GET args ${i2} mode)
    string(MAKE_C_IDENTIFIER "tvx_lib_${stored}" symbol)
    set(out "${CMAKE_CURRENT_BINARY_DIR}/${stored}")
    get_filename_component(outDir "${out}" DIRECTORY)
    if(mode STREQUAL "gz")
      # -n: no name or time in the header, so builds are reproducible.
      add_custom_command(OUTPUT "${out}"
        COMMAND ${CMAKE_COMMAND} -E make_directory "${outDir}"
        COMMAND sh -c "gzip -9 -n -c \"$1\" > \"$2\"" sh "${source}" "${out}"
        DEPENDS "${source}" VERBATIM COMMENT "gzip ${stored}")
    else()
      add_custom_command(OUTPUT "${out}"
        COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${out}"
        DEPENDS "${source}" VERBATIM)
    endif()
    target_sources(${target} PRIVATE "${out}")
    set_source_files_properties("${out}" PROPERTIES HEADER_FILE_ONLY TRUE)
    tornavix_embed(${target} ${symbol} "${out}")
    string(APPEND decls "extern \"C\" const unsigned char ${symbol}[];\nextern \"C\" const unsigned char ${symbol}_end[];\n")
    string(APPEND entries "    {\"${stored}\", {reinterpret_cast<const char*>(${symbol}), static_cast<size_t>(${symbol}_end - ${symbol})}},\n")
    math(EXPR index "${index} + 3")
  endwhile()
  set(table "${CMAKE_CURRENT_BINARY_DIR}/embed_lib_table.cpp")
  file(WRITE "${table}.in" "// Generated: the library files built into the executable.
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>
${decls}
std::vector<std::pair<std::string_view, std::string_view>> tvxLibraryTable() {
  return {
${entries}  };
}
")
  configure_file("${table}.in" "${table}" COPYONLY)
  target_sources(${target} PRIVATE "${table}")
endfunction()
