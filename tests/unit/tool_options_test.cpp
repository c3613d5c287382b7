// The option parser of the native tools: value forms, operands, errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options.h"

namespace {

// Parses words with a small table; returns what each option saw, in order,
// then the operands, as one string, or "error: ..." for a usage error.
std::string Parse(std::vector<std::string> words, Operands operands) {
  std::string seen;
  const std::vector<OptionSpec> table = {
      {"--output", "-o", true, [&](const std::string& v) { seen += "output=" + v + ";"; }},
      {"--auto", nullptr, false, [&](const std::string& v) { seen += "auto" + v + ";"; }},
      {"--arch", nullptr, true,
       [&](const std::string& v) {
         if (v != "x86") throw UsageError("--arch takes x86");
         seen += "arch;";
       }},
  };
  words.insert(words.begin(), "tool");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(&w[0]);
  try {
    for (const std::string& o : ParseOptions((int)argv.size(), argv.data(), table, operands)) seen += "[" + o + "]";
  } catch (const UsageError& e) {
    return std::string("error: ") + e.what();
  }
  return seen;
}

TEST(ToolOptionsTest, FormsOperandsAndErrors) {
  const Operands mix = Operands::MixWithOptions, end = Operands::EndOptions;
  struct Case {
    std::vector<std::string> words;
    Operands operands;
    const char* expected;
  } cases[] = {
      {{"in", "-o", "out.exe", "--auto"}, mix, "output=out.exe;auto;[in]"},
      {{"--output=a=b", "in"}, mix, "output=a=b;[in]"},
      {{"--output=", "in"}, mix, "output=;[in]"},
      {{"--auto", "--", "--output", "-"}, mix, "auto;[--output][-]"},
      {{"in", "--auto", "two"}, mix, "auto;[in][two]"},
      {{"-x"}, mix, "error: unknown option -x"},
      {{"--bogus=1"}, mix, "error: unknown option --bogus"},
      {{"-o"}, mix, "error: -o needs a value"},
      {{"--auto=yes"}, mix, "error: --auto takes no value"},
      {{"--arch", "arm"}, mix, "error: --arch takes x86"},
      // The first operand ends the options; single-dash words that name no
      // option are operands there.
      {{"--auto", "file", "--auto", "-o", "x"}, end, "auto;[file][--auto][-o][x]"},
      {{"-auto", "file"}, end, "[-auto][file]"},
      {{"-o", "x", "file"}, end, "output=x;[file]"},
      {{"--bogus", "file"}, end, "error: unknown option --bogus"},
  };
  for (const Case& c : cases) {
    std::string words;
    for (const std::string& w : c.words) words += w + " ";
    EXPECT_EQ(Parse(c.words, c.operands), c.expected) << words;
  }
}

}  // namespace
