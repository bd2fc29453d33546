# Writes each text file of FILES into OUT as a std::string_view constant named
# after the file: scripts/page_bridge.js -> zelmo::webview::scripts::page_bridge
set(content "// Generated from src/webview/scripts; do not edit.\n#include <string_view>\nnamespace zelmo::webview::scripts {\n")
foreach(file IN LISTS FILES)
  get_filename_component(name ${file} NAME_WE)
  string(MAKE_C_IDENTIFIER ${name} ident)
  file(READ ${file} text)
  string(APPEND content "extern const std::string_view ${ident};\nconst std::string_view ${ident} = R\"zelmo_js(${text})zelmo_js\";\n")
endforeach()
string(APPEND content "}\n")
file(WRITE ${OUT}.tmp "${content}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
