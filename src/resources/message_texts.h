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
