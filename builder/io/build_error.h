// builder/io: the builder's file access and its one error type.
//
// How the builder fails: every refusal and every I/O failure is a BuildError
// carrying the message the user sees. main() prints it and exits non-zero;
// the temporary output file is removed on the way out (OutputFile).
#pragma once

#include <stdexcept>
#include <string>

struct BuildError : std::runtime_error {
  explicit BuildError(const std::string& message) : std::runtime_error(message) {}
};

// Warnings go to stderr at once and never stop the build.
void Warn(const std::string& message);
// Prints a note on stderr: something the builder decided for the user.
void Note(const std::string& message);
