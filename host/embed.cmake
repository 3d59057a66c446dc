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
