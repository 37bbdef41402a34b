// The three forms through the whole program: where each line is read, what
// the answers hold and the application file they give.
#include <cstring>
#include <set>

#include "artist_run.h"
#include "forms.h"
#include "logic_test_support.h"

namespace {

using FormTest = LogicTest;

// A single byte, not UTF-8: the file comparisons go byte by byte, so a multi-byte bullet here
// would make each title line differ.
const std::string BULLET = "\xF9";
const std::string REASONS_TITLE = "---------- Reasons for wanting to join KEP" + BULLET + "YR";

// Puts the read at the menu's selection box, column 45 row 20, before a form's own reads. Runs
// through APPLY need it, because the console records that read too; runs through FILL start inside
// the form, so their walk is compared without it.
POSITIONS AFTER_SELECTION(const POSITIONS& form) {
  POSITIONS walk{{45, 20}};
  walk.insert(walk.end(), form.begin(), form.end());
  return walk;
}

// Goes index by index with PERSONAL_WALK: answer i is typed at position i, and its labelled text
// is line i + 1 of PERSONAL_LINES, after the heading. A change to one list has to be made in all
// three.
const std::vector<std::string> PERSONAL_TYPED = {
    "Pixel Test", "Jane Example", "555-0100", "555-0199", "Springfield, XX 00000", "9600", "3", "7"};
// Column first, then row, both counted from 1. The order is the order of asking, not of rows:
// after row 9 the cursor goes back up to rows 6 and 7 of a second column for the two years
// answers.
const POSITIONS PERSONAL_WALK = {{11, 4}, {14, 5}, {10, 6}, {10, 7}, {19, 8}, {20, 9}, {36, 6}, {36, 7}};
const std::vector<std::string> PERSONAL_LINES = {
    "---------- Personal info", "Handle: Pixel Test", "Real name: Jane Example", "Voice #: 555-0100",
    "Data #: 555-0199", "City/State/Zip: Springfield, XX 00000", "Modem: 9600", "Years BBSing: 3",
    "Years computing: 7"};

// ---- artist ----

// A position block: declined, or taken with the group question answered yes or no.
enum BLOCK { DECLINED, WITH_GROUP, WITHOUT_GROUP };
// Indexed by BLOCK, so the order has to follow the enumerators.
const char* const BLOCK_NAMES[] = {"declined", "with group", "without group"};

// What one run of the form types and what it should give. typed and walk have one entry for each
// line read and stay equally long; lines is the file without its line ends. The selection's read
// is not in walk.
struct ARTIST_RUN {
  std::vector<std::string> typed;
  POSITIONS walk;
  std::vector<std::string> lines;
};

// The keys, cursor walk and file of one combination of the three blocks.
// Yes and no are typed in different cases and lengths; only the first
// character counts.
ARTIST_RUN ARTIST_COMBINATION(BLOCK ansi, BLOCK vga, BLOCK coder) {
  // All combinations begin alike: eight personal answers, and eleven file lines made of the title,
  // an empty line, the heading and the eight labelled answers.
  ARTIST_RUN run{PERSONAL_TYPED, PERSONAL_WALK, {"---------- KEP" + BULLET + "YR Artist Application", ""}};
  run.lines.insert(run.lines.end(), PERSONAL_LINES.begin(), PERSONAL_LINES.end());
  // Adds the position and the answer together, so the two lists cannot drift apart when a block is
  // skipped.
  auto ask = [&](int column, int row, const std::string& typed) {
    run.walk.push_back({column, row});
    run.typed.push_back(typed);
  };

  // A declined block costs one answer and leaves no line in the file, not even an empty one. With
  // all three declined the form takes 8 + 3 + 10 = 21 answers and writes 24 lines; with all three
  // taken with a group it takes 31 answers and writes 37 lines.
  ask(23, 11, ansi == DECLINED ? "n" : "y");
  if (ansi != DECLINED) {
    ask(35, 12, "5");
    ask(37, 13, ansi == WITH_GROUP ? "Yes" : "no");
    if (ansi == WITH_GROUP) ask(20, 14, "Crew A");
    // A taken block always adds four lines here: without a group the last one is still written, as
    // an empty line.
    run.lines.insert(run.lines.end(), {"", "---------- Applying for ANSi artist position", "ANSi experience: 5 years",
                                       ansi == WITH_GROUP ? "Currently a member of: Crew A" : ""});
  }
  ask(61, 4, vga == DECLINED ? "N" : "Y");
  if (vga != DECLINED) {
    // The leading zero is deliberate: this block accepts "05" and the file repeats it as typed,
    // where the ANSi block would ask again.
    ask(74, 5, "05");
    ask(76, 6, vga == WITH_GROUP ? "y" : "N");
    if (vga == WITH_GROUP) ask(59, 7, "Crew B");
    run.lines.insert(run.lines.end(), {"", "---------- Applying for VGA artist position", "VGA experience: 05 years",
                                       vga == WITH_GROUP ? "Currently a member of: Crew B" : ""});
  }
  ask(67, 10, coder == DECLINED ? "No" : "yes");
  if (coder != DECLINED) {
    // An empty answer is accepted for the coder's years, which leaves two blanks in a row in
    // "Programming experience:  years".
    ask(74, 11, "");
    ask(61, 12, "C, asm");
    ask(76, 13, coder == WITH_GROUP ? "Y" : "n");
    if (coder == WITH_GROUP) ask(59, 14, "Crew C");
    // The file's order differs from the order of asking: years, languages and group are typed, but
    // group, languages and years are written.
    run.lines.insert(run.lines.end(),
                     {"", "---------- Applying for Coder/Programmer position",
                      coder == WITH_GROUP ? "Currently a member of: Crew C" : "", "Languages: C, asm",
                      "Programming experience:  years"});
  }

  const char* references[] = {"Example Board One", "Sample Sysop", "555", "Example Board Two", "Other Sysop", "556"};
  const POSITIONS reference_walk = {{15, 17}, {10, 18}, {35, 18}, {54, 17}, {49, 18}, {74, 18}};
  // Each reference is read as board, sysop and area code, the first on the left half of the screen
  // and the second on the right.
  for (size_t i = 0; i < reference_walk.size(); i++) ask(reference_walk[i].first, reference_walk[i].second, references[i]);
  for (int row = 21; row <= 24; row++) ask(4, row, "reason " + std::to_string(row));
  run.lines.insert(run.lines.end(),
                   {"", "---------- References", "BBS Ref #1: Example Board One", "SysOp: Sample Sysop",
                    "Area Code: 555", "BBS Ref #2: Example Board Two", "SysOp: Other Sysop", "Area Code: 556",
                    REASONS_TITLE, "reason 21", "reason 22", "reason 23", "reason 24"});
  return run;
}

// Runs all 27 combinations (three states for each of three blocks), since a block's questions move
// the reads of those after it. Each run is checked three ways: where it read, what the file holds,
// and what the answers and letters hold afterwards.
TEST_F(FormTest, ArtistInEveryCombinationOfItsBlocks) {
  for (BLOCK ansi : {DECLINED, WITH_GROUP, WITHOUT_GROUP})
    for (BLOCK vga : {DECLINED, WITH_GROUP, WITHOUT_GROUP})
      for (BLOCK coder : {DECLINED, WITH_GROUP, WITHOUT_GROUP}) {
        SCOPED_TRACE(std::string("ANSi ") + BLOCK_NAMES[ansi] + ", VGA " + BLOCK_NAMES[vga] + ", coder " +
                     BLOCK_NAMES[coder]);
        MEMORY_RESET();
        // Without this the answers of the previous combination would still stand, and the checks
        // below for empty texts and zero letters in declined blocks could fail.
        RESET_ANSWERS();
        ARTIST_RUN run = ARTIST_COMBINATION(ansi, vga, coder);
        ASSERT_EQ(APPLY("1", run.typed), 0);
        EXPECT_TRUE(SAME_LIST(MEMORY_READ_POSITIONS(), AFTER_SELECTION(run.walk)));
        EXPECT_TRUE(SAME_LIST(FILE_LINES("artist.app"), run.lines));
        // An answer holds its finished line, label and unit included, not just the typed text.
        EXPECT_EQ(TEXT(YRSANSI), ansi == DECLINED ? "" : "ANSi experience: 5 years");
        EXPECT_EQ(TEXT(ANSIGROUP), ansi == WITH_GROUP ? "Currently a member of: Crew A" : "");
        EXPECT_EQ(TEXT(YRSVGA), vga == DECLINED ? "" : "VGA experience: 05 years");
        EXPECT_EQ(TEXT(VGAGROUP), vga == WITH_GROUP ? "Currently a member of: Crew B" : "");
        EXPECT_EQ(TEXT(YRSPROGRAM), coder == DECLINED ? "" : "Programming experience:  years");
        EXPECT_EQ(TEXT(LANG), coder == DECLINED ? "" : "Languages: C, asm");
        EXPECT_EQ(TEXT(LOADERGROUP), coder == WITH_GROUP ? "Currently a member of: Crew C" : "");
        // The letter keeps the case it was typed in: "Yes" gives 'Y' and "yes" gives 'y'.
        EXPECT_EQ(ANSI, ansi == DECLINED ? 'n' : 'y');
        EXPECT_EQ(VGA, vga == DECLINED ? 'N' : 'Y');
        EXPECT_EQ(LOADER, coder == DECLINED ? 'N' : 'y');
        // Three outcomes: 0 when the block was declined and the group question never came, else
        // the first character of the answer to it.
        EXPECT_EQ(GROUP1, ansi == DECLINED ? 0 : ansi == WITH_GROUP ? 'Y' : 'n');
        EXPECT_EQ(GROUP2, vga == DECLINED ? 0 : vga == WITH_GROUP ? 'y' : 'N');
        EXPECT_EQ(GROUP3, coder == DECLINED ? 0 : coder == WITH_GROUP ? 'Y' : 'n');
      }
}

// Which answers a block clears and which it leaves alone shows only on
// answers that already hold something.
TEST_F(FormTest, ArtistClearsOnlyWhatItsStepsSay) {
  struct CASE {
    BLOCK blocks;
    const char* ansigroup;
    const char* vgagroup;
    const char* coder_answers;  // YRSPROGRAM, LANG and LOADERGROUP alike
    const char* loadergroup;
  };
  // Declining leaves the ANSi and VGA groups as they were but empties the coder's answers. Taking
  // a block without a group does the reverse: the ANSi and VGA groups are emptied and the coder's
  // group stays. A null coder_answers skips the check, as years and languages were then typed
  // anew.
  const CASE cases[] = {
      {DECLINED, "stale", "stale", "", ""},
      {WITHOUT_GROUP, "", "", nullptr, "stale"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(BLOCK_NAMES[c.blocks]);
    MEMORY_RESET();
    RESET_ANSWERS();
    // Fills the answers with a text no run types, so one that is left alone can be told from one
    // that is cleared.
    for (ANSWER* answer : {&YRSANSI, &ANSIGROUP, &YRSVGA, &VGAGROUP, &YRSPROGRAM, &LANG, &LOADERGROUP})
      *answer = LITERAL("stale");
    EXPECT_EQ(FILL(ARTIST, ARTIST_COMBINATION(c.blocks, c.blocks, c.blocks).typed), RETURNED);
    EXPECT_EQ(TEXT(ANSIGROUP), c.ansigroup);
    EXPECT_EQ(TEXT(VGAGROUP), c.vgagroup);
    if (c.coder_answers) {
      EXPECT_EQ(TEXT(YRSPROGRAM), c.coder_answers);
      EXPECT_EQ(TEXT(LANG), c.coder_answers);
    }
    EXPECT_EQ(TEXT(LOADERGROUP), c.loadergroup);
    // Declining does not clear the ANSi years, unlike the coder's.
    EXPECT_EQ(TEXT(YRSANSI), c.blocks == DECLINED ? "stale" : "ANSi experience: 5 years");
  }
}

TEST_F(FormTest, ArtistYearsAreTestedPerBlock) {
  // ANSi refuses 0, 05 and 0.5; VGA refuses 0 and takes 05; the coder takes anything.
  std::vector<std::string> typed = PERSONAL_TYPED;
  // ANSi gets five tries, with 999 refused as well, until 100 is taken. VGA refuses 0 and 999 and
  // takes 0.5 at the third try. The coder takes "abc" at once.
  typed.insert(typed.end(), {"y", "0", "05", "0.5", "999", "100", "n", "y", "0", "999", "0.5", "n", "y", "abc",
                             "Pascal", "n"});
  // Six reference answers and four reasons, all empty.
  typed.insert(typed.end(), 10, "");
  EXPECT_EQ(FILL(ARTIST, typed), RETURNED);
  POSITIONS walk = PERSONAL_WALK;
  // A refused answer is asked for again at the same box, hence five reads at 35,12 and three at
  // 74,5.
  walk.insert(walk.end(), {{23, 11}, {35, 12}, {35, 12}, {35, 12}, {35, 12}, {35, 12}, {37, 13}, {61, 4},
                           {74, 5}, {74, 5}, {74, 5}, {76, 6}, {67, 10}, {74, 11}, {61, 12}, {76, 13}});
  walk.insert(walk.end(), {{15, 17}, {10, 18}, {35, 18}, {54, 17}, {49, 18}, {74, 18}, {4, 21}, {4, 22}, {4, 23},
                           {4, 24}});
  EXPECT_TRUE(SAME_LIST(MEMORY_READ_POSITIONS(), walk));
  EXPECT_EQ(TEXT(YRSANSI), "ANSi experience: 100 years");
  EXPECT_EQ(TEXT(YRSVGA), "VGA experience: 0.5 years");
  EXPECT_EQ(TEXT(YRSPROGRAM), "Programming experience: abc years");
  EXPECT_EQ(TEXT(SYSOP2), "SysOp: ");
}

// Compares the file as one string, so line ends and the two empty reasons at the end count too.
// Only the ANSi block is taken; the other two leave no trace between its group line and the
// references.
TEST_F(FormTest, ExampleApplicationByteForByte) {
  std::vector<std::string> typed = PERSONAL_TYPED;
  typed.insert(typed.end(), {"y", "2", "y", "Example Crew", "n", "n", "Example Board One", "Sample Sysop", "555",
                             "Example Board Two", "Other Sysop", "555", "I like drawing ANSi screens.",
                             "I want to learn from the group.", "", ""});
  ASSERT_EQ(APPLY("1", typed), 0);
  EXPECT_EQ(READ_FILE("artist.app"),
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
            "---------- References\r\n"
            "BBS Ref #1: Example Board One\r\n"
            "SysOp: Sample Sysop\r\n"
            "Area Code: 555\r\n"
            "BBS Ref #2: Example Board Two\r\n"
            "SysOp: Other Sysop\r\n"
            "Area Code: 555\r\n"
            "---------- Reasons for wanting to join KEP\xF9YR\r\n"
            "I like drawing ANSi screens.\r\n"
            "I want to learn from the group.\r\n"
            "\r\n"
            "\r\n");
}

// The earlier file is far longer than the new one, so any rest of it would show up as extra text.
// The years lines read 0, not empty, because those fields do not take an empty answer.
TEST_F(FormTest, EmptyArtistAnswersGiveBareLabelsAndReplaceALongerFile) {
  WRITE_FILE("artist.app", std::string(5000, 'z'));
  ASSERT_EQ(APPLY("1", EMPTY_ARTIST()), 0);
  EXPECT_TRUE(SAME_LIST(FILE_LINES("artist.app"),
            (std::vector<std::string>{"---------- KEP" + BULLET + "YR Artist Application", "",
                                      "---------- Personal info", "Handle: ", "Real name: ", "Voice #: ", "Data #: ",
                                      "City/State/Zip: ", "Modem: ", "Years BBSing: 0", "Years computing: 0", "",
                                      "---------- References", "BBS Ref #1: ", "SysOp: ", "Area Code: ",
                                      "BBS Ref #2: ", "SysOp: ", "Area Code: ", REASONS_TITLE, "", "", "", ""})));
}

// ---- courier and distribution site ----

// The two forms that are one table each: the cursor walks the table and the
// file holds every answer in the layout's order.
TEST_F(FormTest, CourierAndDistsiteWalkTheirTablesAndWriteEveryLine) {
  // steps says where each answer is typed and what it is, lines what the file should then hold.
  // The two are written separately because the file has headings and empty lines that no field
  // asks for.
  const struct {
    const char* choice;
    const char* file;
    std::vector<STEP> steps;
    std::vector<std::string> lines;
  } walks[] = {
      {"2", "courier.app", COURIER_STEPS(),
        {"---------- KEP" + BULLET + "YR Courier Application", "", "---------- Personal info",
        "Handle: Ace", "Real name: Al Bo", "Voice #: 555-0101", "Data #: 555-0102",
        "City/State/Zip: Town, ST 11111", "Modem: 14400", "Years BBSing: 4", "Years computing: 10",
        "Currently affiliated with: None yet", "", "---------- References", "",
        "User ref #1: u1", "User ref #2: u2", "User ref #3: u3", "User ref #4: u4", "User ref #5: u5", "",
        "BBS Ref #1: b1", "SysOp: s1", "Area Code: 111", "BBS Ref #2: b2", "SysOp: s2", "Area Code: 222",
        "BBS Ref #3: b3", "SysOp: s3", "Area Code: 333", "BBS Ref #4: b4", "SysOp: s4", "Area Code: 444",
        "BBS Ref #5: b5", "SysOp: s5", "Area Code: 555", REASONS_TITLE, "r1", "r2", "", "r4 "}},
      {"3", "distsite.app", DISTSITE_STEPS(),
        {"---------- KEP" + BULLET + "YR Distribution Site Application", "", "---------- Personal info",
        "Handle: Ace", "Real name: Al Bo", "Voice #: 555-0101", "Data #: 555-0102",
        "City/State/Zip: Town, ST 11111", "Modem: 14400", "Years BBSing: 99", "Years computing: 0", "",
        "---------- BBS info", "Board name: The Board", "Board number: 555-0123", "Years up: 2",
        "Total meggage: 123456", "Group affiliation: Crew", "BBS software: SomeBBS", "BBS nets: Net1, Net2",
        "Total # of users: 10000", "Percent of LD users: 100", "Best user #1: u1", "Best user #2: u2",
        "Best user #3: u3", "Best user #4: u4", "Best user #5: u5", "Best user #6: u6", "Best user #7: u7",
        "Best user #8: u8", "Best user #9: u9", "Best user #10: u10", "Can supply own courier?: maybe", "",
        REASONS_TITLE, "r1", "", "r3", "r4"}},
  };
  for (const auto& walk : walks) {
    SCOPED_TRACE(walk.file);
    MEMORY_RESET();
    RESET_ANSWERS();
    std::vector<std::string> typed;
    POSITIONS positions;
    for (const STEP& step : walk.steps) {
      typed.push_back(step.typed);
      positions.push_back({step.column, step.row});
    }
    ASSERT_EQ(APPLY(walk.choice, typed), 0);
    EXPECT_TRUE(SAME_LIST(MEMORY_READ_POSITIONS(), AFTER_SELECTION(positions)));
    EXPECT_TRUE(SAME_LIST(FILE_LINES(walk.file), walk.lines));
    // The last line ends in CR LF like every other, trailing blank kept.
    const std::string text = READ_FILE(walk.file), last = walk.lines.back() + "\r\n";
    // Guards the subtraction below: with a text shorter than its last line the unsigned difference
    // would wrap and substr would throw.
    ASSERT_GE(text.size(), last.size());
    EXPECT_EQ(text.substr(text.size() - last.size()), last);
  }
}

// A field whose answer no layout line writes is typed in for nothing, and a
// line for an answer no field asks writes only its empty text.
TEST(FormTables, EveryAnswerAFormAsksIsALineOfItsFileAndNoOther) {
  for (const EXPECTED_KIND& kind : EXPECTED_KINDS) {
    SCOPED_TRACE(kind.file);
    const FORM_DATA& form = FORM_DATA_OF(kind.choice);
    // Sets of addresses, so count gives 0 or 1 and comparing the two counts tests membership both
    // ways. An answer the form neither asks nor writes passes as 0 against 0.
    std::set<const ANSWER*> asked, written;
    for (const std::span<const FIELD> table : form.tables)
      for (const FIELD& field : table)
        if (field.ANSWER_SLOT) asked.insert(field.ANSWER_SLOT);
    for (const LAYOUT_PART& part : form.layout)
      for (const LAYOUT_LINE& line : part.LINES)
        if (line.ANSWER_SLOT) written.insert(line.ANSWER_SLOT);
    // Only answers listed in ANSWER_NAMES are compared, so a new answer has to be entered there to
    // be covered.
    for (const ANSWER_NAME& answer : ANSWER_NAMES()) {
      EXPECT_EQ(asked.count(answer.answer), written.count(answer.answer))
          << answer.name << (asked.count(answer.answer) ? " is asked but not written" : " is written but not asked");
    }
  }
}

// ---- what the typing leaves on the screen ----

TEST_F(FormTest, RefusedYearsStayUnderTheAcceptedAnswer) {
  // The field's index serves as the index of its read too, because the courier form is one table
  // and FILL records no selection read before it.
  const size_t years = FIELD_INDEX(COURIER_DATA(), YRSBBS);
  std::vector<std::string> typed = EMPTY_COURIER();
  typed[years] = "abc";
  // The refused answer takes an extra read, so the list becomes one longer and the later answers
  // move down by one.
  typed.insert(typed.begin() + static_cast<long>(years) + 1, "5");
  EXPECT_EQ(FILL(COURIER, typed), RETURNED);
  // The box is not wiped before the second try: "5" covers only the "a" of "abc". The stored
  // answer, checked next, has none of the leftover letters.
  EXPECT_EQ(SCREEN_TEXT(36, 6, 3), "5bc");
  EXPECT_EQ(TEXT(YRSBBS), "Years BBSing: 5");
  EXPECT_EQ(MEMORY_READ_POSITIONS()[years], std::make_pair(36, 6));
  EXPECT_EQ(MEMORY_READ_POSITIONS()[years + 1], std::make_pair(36, 6));
}

// The box starts at column 4 of row 24, so 77 of the 80 characters fit up to column 80 and the
// last three, "ZAB", go on to row 25. Enter on that bottom row then scrolls the screen up by one
// line.
TEST_F(FormTest, LongFourthReasonWrapsIntoTheLastRowAndScrolls) {
  std::string reason;
  for (int i = 0; i < 80; i++) reason += static_cast<char>('A' + i % 26);
  std::vector<std::string> typed = EMPTY_ARTIST();
  // The fourth reason is the form's last answer, so nothing typed later disturbs the screen.
  typed.back() = reason;
  EXPECT_EQ(FILL(ARTIST, typed), RETURNED);
  EXPECT_EQ(TEXT(OTHER4), reason);
  // Row 24 moved up to 23, the three wrapped characters from 25 to 24.
  EXPECT_EQ(SCREEN_TEXT(4, 23, 77), reason.substr(0, 77));
  EXPECT_EQ(SCREEN_TEXT(1, 24, 3), reason.substr(77));
  EXPECT_EQ(MEMORY_ROW(25), std::string(80, ' '));
  EXPECT_EQ(WHEREX(), 1);
  EXPECT_EQ(WHEREY(), 25);
}

}  // namespace
