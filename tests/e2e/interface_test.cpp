// One description of the interface: --help, the manual page and the README
// name the same options in the same forms, the same files and the same exit
// statuses; and what --help and --version print is checked like any output.
#include "harness.h"

namespace {

std::string text_of(const std::string& file) {
  std::vector<std::uint8_t> bytes;
  EXPECT_TRUE(read_file(file, &bytes)) << file;
  return std::string(bytes.begin(), bytes.end());
}

// The manual page as it reads: roff's font changes gone, "\-" a hyphen.
std::string manual_text() {
  std::string roff = text_of(std::string(TILEMAPS_SOURCE_DIR) + "/packaging/tilemaps.1");
  std::string text;
  for (std::size_t i = 0; i < roff.size(); ++i) {
    if (roff[i] == '\\' && i + 1 < roff.size() && roff[i + 1] == '-') {
      text += '-';
      ++i;
    } else if (roff[i] == '\\' && i + 2 < roff.size() && roff[i + 1] == 'f') {
      i += 2;
    } else {
      text += roff[i];
    }
  }
  return text;
}

const char* const described[] = {
    "--jobs N",
    "--jobs=N",
    "-j N",
    "-jN",
    "0 to 256",
    "--overview FILE",
    "--overview-size N",
    "1 to 65535",
    "--census FILE",
    "--colours FILE",
    "--no-maps",
    "--nearest N",
    "--contested RULE",
    "--claims FILE",
    "--areas FILE",
    "--checks FILE",
    "--rows A-B",
    "--part K/N",
    "--part-views FILE",
    "--merge-views FILE...",
    "--digits N",
    "--report FILE",
    "1 to 64",
    "--mosaic FILE",
    "--keep-going",
    "-k",
    "--help",
    "-h",
    "--version",
    "b.bmp",
    "s.bmp",
    "f.bmp",
    "w.bmp",
    "Textures",
    "ForestMaps",
    "ThermalMaps",
};

TEST_F(WorkDirTest, EveryOptionFileAndStatusIsDescribedInHelpManualAndReadme) {
  const RunResult help = run_exactly({"--help"});
  ASSERT_EQ(help.status, 0);
  // The README and the pages of docs/ it links to, as one text.
  std::string readme = text_of(std::string(TILEMAPS_SOURCE_DIR) + "/README.md");
  for (const char* page :
       {"samples", "views", "errors", "writing", "parts", "performance", "building"}) {
    readme += text_of(std::string(TILEMAPS_SOURCE_DIR) + "/docs/" + page + ".md");
  }
  const std::string manual = manual_text();
  // A manual page heads its sections in capitals.
  for (const std::string* text : {&help.out, static_cast<const std::string*>(&readme), &manual}) {
    EXPECT_TRUE(text->find("Exit status") != std::string::npos ||
                text->find("EXIT STATUS") != std::string::npos);
  }
  for (const char* part : described) {
    EXPECT_NE(help.out.find(part), std::string::npos) << "--help lacks " << part;
    EXPECT_NE(manual.find(part), std::string::npos) << "the manual page lacks " << part;
    EXPECT_NE(readme.find(part), std::string::npos) << "the README lacks " << part;
  }
  // --help shows paths as this system composes them.
  EXPECT_NE(help.out.find(tool_path("Textures", "0312.bmp")), std::string::npos) << help.out;

  // The Windows zip's text names every option --help names, in its forms,
  // and shows the overview's legend as the README does.
  const std::string windows =
      text_of(std::string(TILEMAPS_SOURCE_DIR) + "/packaging/README-windows.txt");
  std::size_t options = 0;
  for (std::size_t at = 0; at < help.out.size();) {
    std::size_t end = help.out.find('\n', at);
    if (end == std::string::npos) end = help.out.size();
    std::string row = help.out.substr(at, end - at);
    at = end + 1;
    if (!row.empty() && row.back() == '\r') row.pop_back();  // a Windows line end
    if (row.rfind("  -", 0) != 0) continue;
    // The option column ends where two spaces do; its forms part by ", ".
    const std::string forms = row.substr(2, row.find("  ", 2) - 2);
    for (std::size_t from = 0; from < forms.size();) {
      std::size_t comma = forms.find(", ", from);
      if (comma == std::string::npos) comma = forms.size();
      const std::string form = forms.substr(from, comma - from);
      EXPECT_NE(windows.find(form), std::string::npos) << "the Windows text lacks " << form;
      ++options;
      from = comma + 2;
    }
  }
  EXPECT_GT(options, 10u);
  for (const char* colour : {"120, 200, 80", "0, 100, 0", "160, 120, 50", "40, 100, 220",
                             "230, 230, 210", "255, 0, 255"}) {
    EXPECT_NE(readme.find(colour), std::string::npos) << "the README lacks " << colour;
  }
  for (const char* colour : {"120, 200, 80", "  0, 100, 0", "160, 120, 50", " 40, 100, 220",
                             "230, 230, 210", "255,   0, 255"}) {
    EXPECT_NE(windows.find(colour), std::string::npos) << "the Windows text lacks " << colour;
  }
}

TEST_F(WorkDirTest, HelpAndVersionThatCannotBeWrittenAreReported) {
  if (on_windows()) GTEST_SKIP() << "/dev/full";
  if (sanitized()) GTEST_SKIP() << "stdbuf preloads a library, which a sanitized tool refuses";
  for (const char* option : {"--help", "--version"}) {
    const RunResult result =
        run_script("stdbuf -o0 " + command_line({option}) + " >/dev/full; echo $? >&2");
    EXPECT_EQ(result.err, "Error writing standard output: No space left on device\n1\n") << option;
  }
}

}  // namespace
