// The artist's application as tests type it: the box the cursor stands at
// before each answer and the answer, and the file that comes out. The other
// two forms' applications are their examples at their fields' boxes
// (form_scripts.h).
#pragma once

#include <string>

struct STEP {
  int column, row;
  std::string typed;
};

// ANSi taken with a group, VGA declined, coder taken without a group.
const STEP ARTIST_STEPS[] = {
    {11, 4, "Pixel Test"}, {14, 5, "Jane Example"}, {10, 6, "555-0100"}, {10, 7, "555-0199"},
    {19, 8, "Springfield, XX 00000"}, {20, 9, "9600"}, {36, 6, "3"}, {36, 7, "7"},
    {23, 11, "y"}, {35, 12, "2"}, {37, 13, "y"}, {20, 14, "Example Crew"},
    {61, 4, "n"},
    {67, 10, "Y"}, {74, 11, "4"}, {61, 12, "C"}, {76, 13, "n"},
    {15, 17, "Example Board One"}, {10, 18, "Sample Sysop"}, {35, 18, "555"},
    {54, 17, "Example Board Two"}, {49, 18, "Other Sysop"}, {74, 18, "556"},
    {4, 21, "I like drawing ANSi screens."}, {4, 22, "And code."}, {4, 23, ""}, {4, 24, "Bye"},
};

const char* const ARTIST_FILE =
    "---------- KEP\xF9YR Artist Application\r\n"
    "\r\n"
    "---------- Personal info\r\n"
    "Handle: Pixel Test\r\n"
    "Real name: Jane Example\r\n"
    "Voice #: 555-0100\r\n"
    "Data #: 555-0199\r\n"
    "City/State/Zip: Springfield, XX 00000\r\n"
    "Modem: 9600\r\n"
    "Years BBSing: 3\r\n"
    "Years computing: 7\r\n"
    "\r\n"
    "---------- Applying for ANSi artist position\r\n"
    "ANSi experience: 2 years\r\n"
    "Currently a member of: Example Crew\r\n"
    "\r\n"
    "---------- Applying for Coder/Programmer position\r\n"
    "\r\n"
    "Languages: C\r\n"
    "Programming experience: 4 years\r\n"
    "\r\n"
    "---------- References\r\n"
    "BBS Ref #1: Example Board One\r\n"
    "SysOp: Sample Sysop\r\n"
    "Area Code: 555\r\n"
    "BBS Ref #2: Example Board Two\r\n"
    "SysOp: Other Sysop\r\n"
    "Area Code: 556\r\n"
    "---------- Reasons for wanting to join KEP\xF9YR\r\n"
    "I like drawing ANSi screens.\r\n"
    "And code.\r\n"
    "\r\n"
    "Bye\r\n";
