# Turns a binary file into a C++ source that defines an array of its bytes,
# so data a tool made is linked in without generated rows in a source folder.
# Run as a build step:
#   cmake -DINPUT=file -DOUTPUT=file.cpp -DHEADER=path/to.h -DSYMBOL=ns::kName
#         -DSIZE=bytes -P embed_bytes.cmake
# The header declares SYMBOL with its size; a file of another size stops the
# build, since a short one would otherwise be padded with zeros unseen.
foreach(var INPUT OUTPUT HEADER SYMBOL SIZE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "embed_bytes.cmake: ${var} is not set")
  endif()
endforeach()
file(SIZE "${INPUT}" size)
if(NOT size EQUAL SIZE)
  message(FATAL_ERROR "${INPUT} has ${size} bytes; ${SIZE} expected")
endif()
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x..," 16 row)
string(REGEX REPLACE "(${row})" "    \\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
     "// Made from ${INPUT} by embed_bytes.cmake at build time; do not edit.\n"
     "#include \"${HEADER}\"\n\n"
     "const unsigned char ${SYMBOL}[] = {\n${bytes}};\n")
# Only a changed file is rewritten, so an unchanged one rebuilds nothing.
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
