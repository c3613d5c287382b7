// The command-line parser of the native tools (sorvex-build, sorvex-run):
// each tool describes its options in a table, and one routine walks argv.
//
// An option is "--name", "--name VALUE" or "--name=VALUE", or a short alias
// ("-o VALUE"). "--" ends the options. What is not an option is an operand;
// with Operands::EndOptions the first operand ends the options (sorvex-run
// passes the rest on to the program it runs), else operands and options may
// mix (sorvex-build).
#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// A command line that the tool cannot take: the caller prints it with a
// pointer to --help and exits with status 2.
struct UsageError : std::runtime_error {
  explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

struct OptionSpec {
  const char* name;   // "--folder"
  const char* alias;  // "-o", or nullptr
  bool takesValue;
  // Called with the value ("" for an option without one); may throw
  // UsageError for a value it does not take.
  std::function<void(const std::string& value)> apply;
};

enum class Operands { MixWithOptions, EndOptions };

// Applies every option of argv[1..] in order; returns the operands.
std::vector<std::string> ParseOptions(int argc, char** argv, const std::vector<OptionSpec>& table, Operands operands);

// The version of the tools, from the project's version in CMake.
const char* SorvexVersion();
