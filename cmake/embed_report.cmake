# Writes OUT, a source file that holds the report page's files (in DIR) as
# string constants, so that the tool carries its page: the HTML, the CSS,
# and the script, whose parts (SCRIPTS, in order) are put together in one
# closure, each part's declarations in the scope of those before it.
foreach(part html css)
  file(READ ${DIR}/report.${part} ${part})
endforeach()
set(js "\"use strict\";\n// The report's page: the pictures of the run, its numbers, and the class\n// table rebuilt as the tool builds it (samples and the contested rule, the\n// claims, nearness), so that a claim's totals show before the next run.\n(async function () {\n")
foreach(script ${SCRIPTS})
  # A part begins with a comment of its own for its reader, up to the first
  # blank line, which the page does not carry.
  file(READ ${DIR}/${script}.js text)
  string(FIND "${text}" "\n\n" blank)
  math(EXPR start "${blank} + 2")
  string(SUBSTRING "${text}" ${start} -1 text)
  string(APPEND js "${text}")
endforeach()
string(APPEND js "})();\n")
file(WRITE ${OUT}
  "// Made at build time from src/page/report/: do not edit.\n"
  "#include \"page/report_page.h\"\n\n"
  "const char* const report_html = R\"tilemaps_page(${html})tilemaps_page\";\n"
  "const char* const report_css = R\"tilemaps_page(${css})tilemaps_page\";\n"
  "const char* const report_js = R\"tilemaps_page(${js})tilemaps_page\";\n")
