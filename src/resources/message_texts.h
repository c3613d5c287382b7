// The texts of the message table, index by index, as the program shows them.
// This is the one place where they are written down: the build-time
// generator compresses them into the resource block of the stub.
// Slots that the program never shows hold empty texts.
#pragma once

enum { MESSAGE_COUNT = 52 };  // texts 0..51; entry 52 is the dialog template

static const char* const kMessageTexts[MESSAGE_COUNT] = {
    /* 0 */ "This is an incomplete self-extractor;\nplease re-create the file and try again.",
    /* 1 */ "Please insert disk %d in drive %s.",
    /* 2 */ "",
    /* 3 */ "",
    /* 4 */ "The disk in the drive appears to be\nmissing or has an incorrect label.\nInsert disk number %d.",
    /* 5 */ "No password specified",
    /* 6 */ "Incorrect password specified",
    /* 7 */ "NOAUTO",
    /* 8 */ "Setup",
    /* 9 */ "AUTO",
    /* 10 */ "This 32-bit self-extracting Zip file requires Windows 95, 98 or NT",
    /* 11 */ "Abort unzip operation?",
    /* 12 */ "",
    /* 13 */ "Unzip Aborted",
    /* 14 */ "",
    /* 15 */ "",
    /* 16 */ "File %s already exists.  Overwrite file?",
    /* 17 */ "No folder specified.",
    /* 18 */ "",
    /* 19 */ "",
    /* 20 */ "",
    /* 21 */ "%d file(s) unzipped successfully",
    /* 22 */ "To unzip all files in %s to the specified folder press the Unzip button.",
    /* 23 */ "",
    /* 24 */ "",
    /* 25 */ "",
    /* 26 */ "",
    /* 27 */ "The Sorvex archive manager was not found on this system.\n\n"
             "The Sorvex archive manager opens, tests and creates Zip files, "
             "lets you pick single files out of an archive and makes new "
             "self-extractors. It is available from the Sorvex project.",
    /* 28 */ "Can't create output file: %s",
    /* 29 */ "Unsupported compression method",
    /* 30 */ "ZIP damaged: file %s: Bad CRC %08lx (should be %08lx).  Possible cause: file transfer error.",
    /* 31 */ "Invalid ZIP header.  Possible cause: file transfer error.",
    /* 32 */ "Could not create \"%s\" - unzip operation cancelled.",
    /* 33 */ "",
    /* 34 */ "Unzipping %s",
    /* 35 */ "Error writing to %s.  Possible cause: disk full.",
    /* 36 */ "Error reading %s.  Possible cause: bad disk or file transfer error.",
    /* 37 */ "I/O error on file.  Possible cause: file transfer error.",
    /* 38 */ "To unzip all files in %s press the \"Unzip\" button. Files will be unzipped to the folder specified in the \"Unzip To Folder\" field. This folder will be created if it does not exist.\n\nYou can also unzip this file with a standard zip utility like Sorvex or PKUNZIP.",
    /* 39 */ "Zip file is damaged, truncated, or has been changed since it was created.   If you downloaded this file, try downloading again.",
    /* 40 */ "",
    /* 41 */ "",
    /* 42 */ "",
    /* 43 */ "This self-extracting Zip file was created by\n"
             "Sorvex Self-Extractor,\n"
             "made by the Sorvex project.",
    /* 44 */ "",
    /* 45 */ "Drive %s is not a valid drive, unzip operation cancelled.",
    /* 46 */ "",
    /* 47 */ "",
    /* 48 */ "Unzip to Folder:",
    /* 49 */ "TEMP",
    /* 50 */ "Zip contains filenames longer than are allowed by\nWindows. Sorvex Self-Extractor cannot process this\nZip file.",
    /* 51 */ "this self-extractor file",
};
