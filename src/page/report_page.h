// The report page's own files (src/page/report/), embedded at build time:
// the page, with "/*style*/", "/*script*/" and "/*data*/" where its style,
// its script and the run's data go.
#pragma once

extern const char* const report_html;
extern const char* const report_css;
extern const char* const report_js;
