# Writes OUT, a source file that holds the report page's three files (in
# DIR) as string constants, so that the tool carries its page.
foreach(part html css js)
  file(READ ${DIR}/report.${part} ${part})
endforeach()
file(WRITE ${OUT}
  "// Made at build time from src/page/report/: do not edit.\n"
  "#include \"page/report_page.h\"\n\n"
  "const char* const report_html = R\"tilemaps_page(${html})tilemaps_page\";\n"
  "const char* const report_css = R\"tilemaps_page(${css})tilemaps_page\";\n"
  "const char* const report_js = R\"tilemaps_page(${js})tilemaps_page\";\n")
