# Writes a C++ source holding Leaflet's script and stylesheet as byte
# arrays, so that a map page is written whole with nothing to fetch.
#   cmake -DSCRIPT=leaflet.js -DSTYLESHEET=leaflet.css -DOUTPUT=LeafletAssets.cpp -P EmbedLeaflet.cmake
# Both go into the page inside <script> and <style>: text that would end
# such an element early fails the build here instead of breaking pages.

function(check_inline file element)
  file(READ ${file} text)
  string(TOLOWER "${text}" text)
  foreach(ending "</${element}" "<!--")
    string(FIND "${text}" "${ending}" at)
    if(NOT at EQUAL -1)
      message(FATAL_ERROR "${file} holds \"${ending}\" and cannot be written inside <${element}>")
    endif()
  endforeach()
endfunction()

# The bytes of file as "0x2f,0x2a,..." lines, 24 a line (CMake's regular
# expressions have no counted repeat).
function(byte_lines file out)
  file(READ ${file} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REPEAT "0x..," 24 line)
  string(REGEX REPLACE "(${line})" "\\1\n" bytes "${bytes}")
  set(${out} "${bytes}" PARENT_SCOPE)
endfunction()

check_inline(${SCRIPT} script)
check_inline(${STYLESHEET} style)
byte_lines(${SCRIPT} script_bytes)
byte_lines(${STYLESHEET} stylesheet_bytes)

file(WRITE ${OUTPUT}.new "// Made by cmake/EmbedLeaflet.cmake from ${SCRIPT} and ${STYLESHEET}.
#include \"worker/results/LeafletAssets.h\"

namespace {

const unsigned char kScript[] = {
${script_bytes}};

const unsigned char kStylesheet[] = {
${stylesheet_bytes}};

}  // namespace

std::string_view LeafletScript() { return {reinterpret_cast<const char*>(kScript), sizeof(kScript)}; }

std::string_view LeafletStylesheet() { return {reinterpret_cast<const char*>(kStylesheet), sizeof(kStylesheet)}; }
")
file(RENAME ${OUTPUT}.new ${OUTPUT})
