# cmake -DINPUT=file -DOUTPUT=file.cpp -DSYMBOL=name -P Embed.cmake
file(READ ${INPUT} _hex HEX)
string(LENGTH "${_hex}" _length)
math(EXPR _size "${_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" _bytes "${_bytes}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}.\n#include <span>\n\nnamespace lumarind::embedded {\nnamespace {\nalignas(16) const unsigned char data[] = {\n${_bytes}0};\n}\nextern const std::span<const unsigned char> ${SYMBOL};\nconst std::span<const unsigned char> ${SYMBOL}(data, ${_size});\n}  // namespace lumarind::embedded\n")
