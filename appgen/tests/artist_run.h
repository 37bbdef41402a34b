// Whole applications as tests type them: the box the cursor stands at
// before each answer and the answer; for the artist's, the file that comes out.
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

const STEP COURIER_STEPS[] = {
    {11, 4, "Ace"}, {14, 5, "Al Bo"}, {10, 6, "555-0101"}, {10, 7, "555-0102"}, {19, 8, "Town, ST 11111"},
    {20, 9, "14400"}, {4, 11, "None yet"}, {36, 6, "4"}, {36, 7, "10"},
    {16, 13, "u1"}, {16, 14, "u2"}, {16, 15, "u3"}, {16, 16, "u4"}, {16, 17, "u5"},
    {54, 4, "b1"}, {49, 5, "s1"}, {74, 5, "111"}, {54, 7, "b2"}, {49, 8, "s2"}, {74, 8, "222"},
    {54, 10, "b3"}, {49, 11, "s3"}, {74, 11, "333"}, {54, 13, "b4"}, {49, 14, "s4"}, {74, 14, "444"},
    {54, 16, "b5"}, {49, 17, "s5"}, {74, 17, "555"},
    {4, 20, "r1"}, {4, 21, "r2"}, {4, 22, ""}, {4, 23, "r4 "},
};

const STEP DISTSITE_STEPS[] = {
    {11, 4, "Ace"}, {14, 5, "Al Bo"}, {10, 6, "555-0101"}, {10, 7, "555-0102"}, {19, 8, "Town, ST 11111"},
    {20, 9, "14400"}, {36, 6, "99"}, {36, 7, "0"}, {15, 11, "The Board"}, {11, 12, "555-0123"},
    {17, 13, "2"}, {33, 13, "123456"}, {11, 14, "Crew"}, {13, 15, "SomeBBS"}, {9, 16, "Net1, Net2"},
    {18, 17, "10000"}, {35, 17, "100"},
    {43, 5, "u1"}, {43, 6, "u2"}, {43, 7, "u3"}, {43, 8, "u4"}, {43, 9, "u5"},
    {43, 10, "u6"}, {43, 11, "u7"}, {43, 12, "u8"}, {43, 13, "u9"}, {43, 14, "u10"},
    {74, 17, "maybe"}, {4, 20, "r1"}, {4, 21, ""}, {4, 22, "r3"}, {4, 23, "r4"},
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
