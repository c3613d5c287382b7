// builder/command: the sorvex-build command, its options and what it does.
//
// Code signing of a finished self-extractor, through osslsigncode (found on
// the PATH at run time; the builder links nothing of it).
#pragma once

#include <string>

struct SigningOptions {
  std::string certificate;  // PEM or DER certificate (chain), --sign
  std::string key;          // its private key, --key
};

// Signs the file at path in place: osslsigncode writes a signed copy beside
// it, which then replaces it. Throws BuildError, with the file as it was,
// when osslsigncode is missing or fails (its own message is passed on).
void SignFile(const std::string& path, const SigningOptions& options);
