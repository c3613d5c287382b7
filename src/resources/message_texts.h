// The texts of the message table, index by index, as the program shows them.
// This is the one place where they are written down: the build-time
// generator compresses them into the resource block of the stub, and emits
// the names in the comments (/* index NAME */) as the enum MessageId
// (resources/message_ids.h), so that code names the message it shows, as in
// Msg(MSG_DAMAGED), never its number. Slots that the program never shows
// hold empty texts and no name.
#pragma once

enum { MESSAGE_COUNT = 52 };  // texts 0..51; entry 52 is the dialog template

static const char* const kMessageTexts[MESSAGE_COUNT] = {
    /* 0 MSG_INCOMPLETE */ "This is an incomplete self-extractor;\nplease re-create the file and try again.",
    /* 1 MSG_INSERT_DISK */ "Please insert disk %d in drive %s.",
    /* 2 */ "",
    /* 3 */ "",
    /* 4 MSG_WRONG_DISK */
    "The disk in the drive appears to be\nmissing or has an incorrect label.\nInsert disk number %d.",
    /* 5 MSG_NO_PASSWORD */ "No password specified",
    /* 6 MSG_WRONG_PASSWORD */ "Incorrect password specified",
    /* 7 MSG_NOAUTO */ "NOAUTO",
    /* 8 MSG_SETUP */ "Setup",
    /* 9 MSG_AUTO */ "AUTO",
    /* 10 MSG_NEEDS_WINDOWS */ "This 32-bit self-extracting Zip file requires Windows 95, 98 or NT",
    /* 11 MSG_ASK_ABORT */ "Abort unzip operation?",
    /* 12 */ "",
    /* 13 MSG_ABORTED */ "Unzip Aborted",
    /* 14 */ "",
    /* 15 */ "",
    /* 16 MSG_OVERWRITE */ "File %s already exists.  Overwrite file?",
    /* 17 MSG_NO_FOLDER */ "No folder specified.",
    /* 18 */ "",
    /* 19 */ "",
    /* 20 */ "",
    /* 21 MSG_UNZIPPED */ "%d file(s) unzipped successfully",
    /* 22 MSG_PROMPT */ "To unzip all files in %s to the specified folder press the Unzip button.",
    /* 23 */ "",
    /* 24 */ "",
    /* 25 */ "",
    /* 26 */ "",
    /* 27 MSG_NO_ARCHIVE_MANAGER */
    "The Sorvex archive manager was not found on this system.\n\n"
    "The Sorvex archive manager opens, tests and creates Zip files, "
    "lets you pick single files out of an archive and makes new "
    "self-extractors. It is available from the Sorvex project.",
    /* 28 MSG_CANNOT_CREATE */ "Can't create output file: %s",
    /* 29 MSG_UNSUPPORTED_METHOD */ "Unsupported compression method",
    /* 30 MSG_BAD_CRC */ "ZIP damaged: file %s: Bad CRC %08lx (should be %08lx).  Possible cause: file transfer error.",
    /* 31 MSG_INVALID_HEADER */ "Invalid ZIP header.  Possible cause: file transfer error.",
    /* 32 MSG_CANNOT_CREATE_FOLDER */ "Could not create \"%s\" - unzip operation cancelled.",
    /* 33 MSG_BAD_AUTH */
    "ZIP damaged: file %s: the authentication code does not match.  Possible cause: file transfer error.",
    /* 34 MSG_UNZIPPING */ "Unzipping %s",
    /* 35 MSG_WRITE_ERROR */ "Error writing to %s.  Possible cause: disk full.",
    /* 36 MSG_READ_ERROR */ "Error reading %s.  Possible cause: bad disk or file transfer error.",
    /* 37 MSG_IO_ERROR */ "I/O error on file.  Possible cause: file transfer error.",
    /* 38 MSG_HELP */
    "To unzip all files in %s press the \"Unzip\" button. Files will be unzipped to the folder specified in the "
    "\"Unzip To Folder\" field. This folder will be created if it does not exist.\n\nYou can also unzip this file with "
    "a standard zip utility like Sorvex or PKUNZIP.",
    /* 39 MSG_DAMAGED */
    "Zip file is damaged, truncated, or has been changed since it was created.   If you downloaded this file, try "
    "downloading again.",
    /* 40 */ "",
    /* 41 */ "",
    /* 42 */ "",
    /* 43 MSG_ABOUT */
    "This self-extracting Zip file was created by\n"
    "Sorvex Self-Extractor,\n"
    "made by the Sorvex project.",
    /* 44 */ "",
    /* 45 MSG_INVALID_DRIVE */ "Drive %s is not a valid drive, unzip operation cancelled.",
    /* 46 */ "",
    /* 47 */ "",
    /* 48 MSG_UNZIP_TO_LABEL */ "Unzip to Folder:",
    /* 49 MSG_TEMP */ "TEMP",
    /* 50 MSG_NAME_TOO_LONG */
    "Zip contains filenames longer than are allowed by\nWindows. Sorvex Self-Extractor cannot process this\nZip file.",
    /* 51 MSG_THIS_FILE */ "this self-extractor file",
};

// The texts the program shows by name rather than by index, each through
// Text(TEXT_NAME): the generator names kInstallText TEXT_INSTALL, packs the
// texts into the resource block behind the dialog template, and the languages
// translate them under those names. Printable ASCII only: the block's texts
// are converted from the OEM code page, these are not.
// Added to the final box when names marked as UTF-8 held characters that
// the ANSI code page cannot show (extract/marked_names.cpp).
static const char kRenamedText[] =
    "\n\n%d name(s) held characters that this system cannot show: each of them is written as _.";
// The buttons of a file that extracts into a private folder.
static const char kInstallText[] = "&Install";
static const char kCancelText[] = "Cancel";
// A --temp file whose private folder cannot be made.
static const char kNoPrivateFolderText[] = "Cannot make a temporary folder.";
// A silent run's reason for showing the information only.
static const char kInfoOptionText[] =
    "The command line holds \"-info\" (also inside another word, such as a folder or a file name: "
    "C:\\Tools\\sys-info, app-info.log): the file's information is shown and nothing is extracted.";
// The program run after extraction did not start (the command).
static const char kNotStartedText[] = "Cannot start %.400s";
// A password file whose first line does not fit.
static const char kPasswordLineTooLongText[] =
    "The first line of the password file is longer than 255 bytes: no password was taken from it.";
// The password dialog's template finds no memory.
static const char kNoMemoryForResourcesText[] = "no memory for resources";
// A folder with a backslash inside a double-byte character.
static const char kUnsupportedFolderText[] =
    "The selected folder contains unsupported\ncharacters, please choose a different folder.";
// An entry name that cannot be joined under the folder (the name as read).
static const char kUnsafeNameText[] =
    "Zip contains a filename that could not be unzipped safely:\n%s\nSorvex Self-Extractor cannot "
    "process this Zip file.";
// An entry whose path would pass Windows' limit (the name).
static const char kPathTooLongText[] =
    "The path for %s would be longer than Windows allows.  Please choose a shorter Unzip To folder.";
// A .cmd or .bat run whose folder or arguments cmd.exe would read as its
// own syntax (the command).
static const char kScriptRefusalText[] =
    "Cannot start %.200s from this folder with these arguments: the folder may not hold %% or \", and "
    "the arguments passed on none of %% \" ^ & | < > ( ) !, which cmd.exe would read as its own.";
// A folder too deep for the program run, with no short form.
static const char kRunFolderTooLongText[] =
    "The Unzip To folder is too long for the program to be run in it (259 characters at most, and this "
    "folder has no short form).  Please choose a shorter folder.";
// A folder on the command line longer than a path can be.
static const char kFolderTooLongText[] = "The Unzip To folder named on the command line is longer than Windows allows.";
