// The command line's options: "-info", the first '-' or '/' option (AUTO with
// an optional Unzip To folder, NOAUTO, or the silent keyword with its own
// words), and the arguments passed on to the program that a file runs.
#pragma once

// True when the tail holds "-info" anywhere (same case), even inside another
// word or a folder name.
bool HasInfoOption(const char* tail);

// For a file that runs a program after extraction: cuts the tail at its
// first separator word "--" (and the spaces before it) and returns what
// follows it (after spaces), the arguments passed on to the program; null when
// there is no separator.
const char* CutPassedArgs(char* tail);

// Applies the first option of the tail: NOAUTO clears autoMode; AUTO sets it
// and takes what follows (after spaces, without its quotes when quoted) as
// unzipFolder, cut at a character boundary to fit. Upper-cases the option
// word in place. "-silent" or "/S" (any case, a word of its own) sets silent
// and takes the words after it (ParseSilentWords). Anything else changes
// nothing.
void ParseCommandLine(char* tail);

// True when the first option of the tail is the silent keyword: start-up
// asks before its first box could show, as ParseCommandLine (which needs the
// message table) comes later.
bool AsksForSilence(const char* tail);

// The words after the silent keyword, each quoted when it holds spaces:
//   -password-file FILE   the password is the first line of FILE
//   -log FILE             the texts of the boxes not shown go to FILE
//   FOLDER                the first other word: the Unzip To folder
// Words are cut apart in place; the names point into the tail. An option
// without its file name is ignored.
void ParseSilentWords(char* words);
