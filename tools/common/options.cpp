/*
 * Walks argv against a table of option specs, calling each spec's apply in command-line order and
 * collecting the operands. Long options take a value inline after '=' or from the next argument;
 * aliases take theirs only from the next argument. With Operands::EndOptions the first operand, or
 * a single-dash word that names no option, stops option parsing, so the rest passes through
 * untouched.
 */
#include "options.h"

#include <string.h>

static const OptionSpec* Find(const std::vector<OptionSpec>& table, const std::string& name) {
  for (const OptionSpec& o : table)
    if (name == o.name || (o.alias && name == o.alias)) return &o;
  return nullptr;
}

std::vector<std::string> ParseOptions(int argc, char** argv, const std::vector<OptionSpec>& table, Operands operands) {
  std::vector<std::string> out;
  bool optionsEnded = false;
  for (int i = 1; i < argc; i++) {
    std::string arg = argv[i];
    // "--" is honoured only once; a later "--" becomes an operand.
    if (!optionsEnded && arg == "--") {
      optionsEnded = true;
      continue;
    }
    // A lone "-" and anything without a leading '-' is an operand; so is a
    // single-dash word that names no option when operands end the options
    // (the tail of sorvex-run, such as -auto).
    bool looksLikeOption = arg.size() >= 2 && arg[0] == '-';
    bool longOption = looksLikeOption && arg[1] == '-';
    // Under EndOptions an unknown single-dash word such as -auto is treated as the first operand
    // rather than an error.
    if (optionsEnded || !looksLikeOption || (operands == Operands::EndOptions && !longOption && !Find(table, arg))) {
      out.push_back(arg);
      if (operands == Operands::EndOptions) optionsEnded = true;
      continue;
    }
    const char* inlineValue = nullptr;
    size_t eq = arg.find('=');
    // Only long options split on '='; "-o=x" is looked up whole and is reported as unknown.
    if (longOption && eq != std::string::npos) {
      // Points into argv, because arg itself is cut at the '=' just below.
      inlineValue = argv[i] + eq + 1;
      arg.resize(eq);
    }
    const OptionSpec* spec = Find(table, arg);
    if (!spec) throw UsageError("unknown option " + arg);
    std::string value;
    if (spec->takesValue) {
      if (inlineValue)
        value = inlineValue;
      else if (i + 1 < argc)
        value = argv[++i];
      else
        throw UsageError(arg + " needs a value");
    } else if (inlineValue) {
      throw UsageError(arg + " takes no value");
    }
    spec->apply(value);
  }
  return out;
}

const char* SorvexVersion() { return SORVEX_VERSION; }
