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
  const std::string readme = text_of(std::string(TILEMAPS_SOURCE_DIR) + "/README.md");
  const std::string manual = manual_text();
  // A manual page heads its sections in capitals.
  for (const std::string* text : {&help.out, &readme, &manual}) {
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
