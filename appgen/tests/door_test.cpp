// The door's pure parts: drop files of every kind a host writes (and broken
// ones), the caller's folder, the telnet receiver and sender, the log lines.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

#include "doorlog.h"
#include "dropfile.h"
#include "folder.h"
#include "telnet.h"
#include "test_support.h"

namespace {

// Feeds the door's parsing, folder, telnet and log functions from tables of inputs and compares
// what comes back. Small helpers build the drop file texts and a private folder under /tmp; the
// tests write there, call the function under test and remove the folder at their end. Tests of
// functions that depend on the working directory save it first and go back before the folder is
// removed. The telnet tests touch no files: their receiver keeps its state in a TELNETIN that must
// be started before the first byte.
std::string temp_dir() {
  // mkdtemp replaces the six X in place, so this has to be a writable array, not a pointer to a
  // literal.
  char dir[] = "/tmp/appgen-door-XXXXXX";
  return mkdtemp(dir) ? dir : "";
}

// The bytes go out unchanged, so a case decides between LF and CR LF itself.
void write_file(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "wb");
  // ASSERT_TRUE returns from this helper alone, which must be void for that; the calling test runs
  // on after a failure.
  ASSERT_TRUE(f);
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

// Lines joined with the line end given; an empty line where a host leaves a value out.
std::string lines(std::initializer_list<const char*> values, const char* end = "\n") {
  std::string text;
  // The last value gets its line end too: {"2", "7"} with CR LF gives "2\r\n7\r\n".
  for (const char* v : values) text += std::string(v) + end;
  return text;
}

std::string doorsys(int count, const char* record) {
  std::string text;
  for (int line = 1; line <= count; ++line) {
    // Lines count from 1, as the error reports do. The time left agrees in both forms, 3600
    // seconds and 60 minutes, and lines without a meaning for these tests are "0".
    const char* v = line == 1    ? "COM0:"
                    : line == 4  ? "2"
                    : line == 10 ? "Jane Example"
                    : line == 18 ? "3600"
                    : line == 19 ? "60"
                    : line == 20 ? "GR"
                    : line == 26 ? record
                    : line == 36 ? "Pixel"
                                 : "0";
    text += std::string(v) + "\r\n";
  }
  return text;
}

const std::string DOOR32_LF = lines({"2", "7", "38400", "Example BBS", "42", "Jane Example", "Pixel", "50", "30", "1", "4"});
const std::string DORINFO = lines({"Example BBS", "Sam", "Sysop", "COM0", "0 BAUD,N,8,1", "0", "JANE", "SMITH", "Springfield",
                                   "1", "50", "25", "-1"},
                                  "\r\n");

// One drop file and what must come of it. The same reason field serves both outcomes, so
// error_line decides how it is read.
struct DROPCASE {
  const char* what;
  const char* name;    // the file's name; nullptr: a folder stands there
  std::string text;
  // Otherwise the line to be blamed, counted from 1; 0 when the trouble is the file itself, such
  // as its name or a folder in its place.
  int error_line;      // -1: parses
  const char* reason;  // part of the error, or the folder when it parses
  // From here on compared for parsed files alone; broken rows leave these out and take the
  // defaults.
  int comm_type = 0, handle = -1;
  long seconds_left = 0;
  const char* alias = "";
  int node = 0;
};

// Leading zeros of a record number are dropped, so "0017" and "0042" must give the folders 17 and
// 42. The digit in DORINFOn.DEF goes on with letters after 9, so C is node 12. A missing node line
// or number gives node 0 and is no error, while missing minutes are one.
const DROPCASE DROP_CASES[] = {
    {"DOOR32.SYS with LF only", "DOOR32.SYS", DOOR32_LF, -1, "42", 2, 7, 1800, "Pixel", 4},
    {"DOOR32.SYS with CR LF", "door32.sys",
     lines({"2", "7", "38400", "Example BBS", "42", "Jane Example", "Pixel", "50", "30", "1", "4"}, "\r\n"), -1, "42",
     2, 7, 1800, "Pixel", 4},
    {"DOOR32.SYS local, handle -1", "DOOR32.SYS",
     lines({"0", "-1", "0", "Example BBS", "0017", "Jane Example", "Pixel", "50", "30", "1", "1"}), -1, "17", 0, -1,
     1800, "Pixel", 1},
    {"DOOR32.SYS of 546 minutes, no node line", "DOOR32.SYS",
     lines({"2", "-1", "38400", "Example BBS", "3", "Jane Example", "Pixel", "50", "546", "1"}), -1, "3", 2, -1,
     546 * 60, "Pixel", 0},
    {"DOOR32.SYS with extra lines and blanks", "DOOR32.SYS",
     DOOR32_LF + "extra\nlines\n\n\x1a", -1, "42", 2, 7, 1800, "Pixel", 4},
    {"DOOR.SYS of 52 lines", "DOOR.SYS", doorsys(52, "0042"), -1, "42", 0, -1, 3600, "Pixel", 2},
    {"DOOR.SYS of 31 lines", "DOOR.SYS", doorsys(31, "9"), -1, "9", 0, -1, 3600, "Jane Example", 2},
    {"DORINFO1.DEF", "DORINFO1.DEF", DORINFO, -1, "JANE_SMITH", 0, -1, 25 * 60, "JANE SMITH", 1},
    {"DORINFO7.DEF, node 7", "dorinfo7.def", DORINFO, -1, "JANE_SMITH", 0, -1, 25 * 60, "JANE SMITH", 7},
    {"DORINFOC.DEF, node 12", "DORINFOC.DEF", DORINFO, -1, "JANE_SMITH", 0, -1, 25 * 60, "JANE SMITH", 12},
    {"DORINFO.DEF without the number", "dorinfo.def", DORINFO, -1, "JANE_SMITH", 0, -1, 25 * 60, "JANE SMITH", 0},
    // Broken ones.
    {"DOOR32.SYS cut short", "DOOR32.SYS", lines({"2", "7", "38400", "Example BBS"}), 5, "missing"},
    {"DOOR32.SYS without minutes", "DOOR32.SYS", lines({"2", "7", "38400", "Example BBS", "42", "Jane", "Pixel", "50"}), 9,
     "missing (minutes left)"},
    {"a record number with a slash", "DOOR32.SYS",
     lines({"2", "7", "38400", "Example BBS", "../42", "Jane Example", "Pixel", "50", "30", "1", "4"}), 5,
     "not all digits"},
    {"a record number with a dot", "DOOR32.SYS",
     lines({"2", "7", "38400", "Example BBS", "4.2", "Jane Example", "Pixel", "50", "30", "1", "4"}), 5, "not all digits"},
    {"a negative record number", "DOOR.SYS", doorsys(52, "-1"), 26, "not all digits"},
    {"a comm type that is no number", "DOOR32.SYS",
     lines({"telnet", "7", "38400", "Example BBS", "42", "Jane Example", "Pixel", "50", "30", "1", "4"}), 1,
     "not a number (comm type)"},
    {"DOOR.SYS cut short", "DOOR.SYS", doorsys(20, "1"), 26, "missing"},
    {"DORINFO1.DEF without minutes", "DORINFO1.DEF", lines({"BBS", "Sam", "Sysop", "COM0", "0", "0", "JANE", "SMITH", "X", "1", "50"}),
     12, "missing (minutes left)"},
    {"an empty file", "DOOR32.SYS", "", 1, "empty"},
    {"an unreadable file (a folder)", nullptr, "", 0, "Is a directory"},
    {"a name no host writes", "DOOR33.SYS", DOOR32_LF, 0, "not a drop file name"},
};

}  // namespace

// Each row is written, parsed and removed again before its checks, so rows can share a file name.
TEST(DoorDropFile, EveryKindAndBrokenOnes) {
  const std::string dir = temp_dir();
  ASSERT_FALSE(dir.empty());
  for (const DROPCASE& c : DROP_CASES) {
    SCOPED_TRACE(c.what);
    // The folder row borrows a valid name; otherwise the name would be refused before any reading
    // was tried.
    const std::string path = dir + "/" + (c.name ? c.name : "DOOR32.SYS");
    if (c.name)
      write_file(path, c.text);
    else
      ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    DROPFILE drop;
    DROPERROR error;
    const bool parsed = DROP_READ(path.c_str(), drop, error);
    // Comes before the checks, which may leave the loop body early. A DOOR32.SYS left behind would
    // make the mkdir of the folder row fail.
    std::filesystem::remove_all(path);
    if (c.error_line >= 0) {
      EXPECT_FALSE(parsed);
      EXPECT_EQ(error.LINE_NUMBER, c.error_line);
      // Looks for a part of the text, since the full reason may say more, such as which value is
      // missing.
      EXPECT_NE(std::strstr(error.REASON, c.reason), nullptr) << error.REASON;
      // After a failed read nothing in drop is looked at.
      continue;
    }
    ASSERT_TRUE(parsed) << error.LINE_NUMBER << ": " << error.REASON;
    char folder[FOLDER_MAX];
    EXPECT_TRUE(DOOR_FOLDER(drop, folder));
    // For a parsed row reason holds the expected folder, not an error.
    EXPECT_STREQ(folder, c.reason);
    EXPECT_EQ(drop.COMM_TYPE, c.comm_type);
    EXPECT_EQ(drop.HANDLE_FD, c.handle);
    EXPECT_EQ(drop.SECONDS_LEFT, c.seconds_left);
    EXPECT_STREQ(drop.ALIAS, c.alias);
    EXPECT_EQ(drop.NODE, c.node);
    EXPECT_TRUE(drop.ANSI_TERMINAL);
  }
  std::filesystem::remove_all(dir);
}

// Names from DORINFOn.DEF keep only what cannot leave the folder, and
// distinct names, however alike, give distinct folders, none of them a
// record number's.
TEST(DoorFolder, NamesReducedToSafeCharactersAndKeptApart) {
  const std::string long_name(63, 'x');
  // Letters and digits stay; other bytes become "-" and two hex digits, so "." is "-2E" and "_" is
  // "-5F". That leaves a bare "_" as the joint between the names, and it is there even with an
  // empty last name: "42" gives "42_", never the folder of record 42. nullptr means refused: those
  // names have no letter, digit or byte above 7Fh.
  const struct {
    const char *first, *last, *folder;
  } cases[] = {{"Jane", "Smith", "Jane_Smith"},
               {"J", "Smith", "J_Smith"},
               {"J.", "Smith", "J-2E_Smith"},
               {"J-", "Smith", "J-2D_Smith"},
               {"J_", "Smith", "J-5F_Smith"},
               {"42", "", "42_"},
               {"4", "2", "4_2"},
               {"\xc3\x9cn\xc3\xaf" "code", "Smith", "-C3-9Cn-C3-AFcode_Smith"},  // UTF-8
               {"\x9an\x8b" "code", "Smith", "-9An-8Bcode_Smith"},                  // code page 437
               {"J\xf6rg", "O'Neil", "J-F6rg_O-27Neil"},
               {"..", "/etc", "-2E-2E_-2Fetc"},
               {"A B", "", "A-20B_"},
               {"\xe4\xf6", "", "-E4-F6_"},
               {"..", "..", nullptr},
               {"-", "_", nullptr},
               {"", "", nullptr}};
  // Collects the folders across the rows; insert reports false in second when one comes up again.
  std::set<std::string> seen;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " " + c.last);
    DROPFILE drop{};
    std::strcpy(drop.FIRST_NAME, c.first);
    std::strcpy(drop.LAST_NAME, c.last);
    char folder[FOLDER_MAX];
    EXPECT_EQ(DOOR_FOLDER(drop, folder), c.folder != nullptr);
    if (c.folder) {
      EXPECT_STREQ(folder, c.folder);
      EXPECT_TRUE(seen.insert(folder).second) << folder << " twice";
    }
  }
  // Names too long for a file name in full: cut, and told apart by a hash.
  DROPFILE a{}, b{};
  // Filled up to the last byte, which stays the zero that ends the string. Each dot takes three
  // characters in the folder, so the names outgrow a file name by far.
  for (DROPFILE* drop : {&a, &b}) {
    std::memset(drop->FIRST_NAME, '.', DROP_TEXT - 1);
    std::memset(drop->LAST_NAME, '.', DROP_TEXT - 1);
  }
  // Without a letter the names would be nothing but dots and refused, as "..", ".." is above.
  a.FIRST_NAME[0] = 'a';
  b.FIRST_NAME[0] = 'b';
  b.FIRST_NAME[1] = 'b';
  b.FIRST_NAME[DROP_TEXT - 2] = 'x';
  char fa[FOLDER_MAX], fb[FOLDER_MAX];
  ASSERT_TRUE(DOOR_FOLDER(a, fa));
  ASSERT_TRUE(DOOR_FOLDER(b, fb));
  // 255 bytes is the usual limit for one file name.
  EXPECT_LT(std::strlen(fa), 256u);
  EXPECT_STRNE(fa, fb);
  // Makes the two equal again before one late character is changed, so a hash over the shortened
  // name alone would give the same folder twice.
  std::strcpy(b.FIRST_NAME, a.FIRST_NAME);
  b.FIRST_NAME[DROP_TEXT - 2] = 'x';  // differs only past the cut
  ASSERT_TRUE(DOOR_FOLDER(b, fb));
  EXPECT_STRNE(fa, fb);
}

TEST(DoorFolder, CreatedPrivateAndNeverThroughALink) {
  const std::string dir = temp_dir();
  const std::string outside = temp_dir();
  char here[4096];
  ASSERT_TRUE(getcwd(here, sizeof here));
  // With no mask the mode seen below is the one the code asked for; a usual mask of 022 could hide
  // bits that are too wide.
  const mode_t mask = umask(0);
  // Starts as true so that the call has to clear it.
  bool dir_failed = true;
  ASSERT_TRUE(DOOR_ENTER(dir.c_str(), "42", dir_failed));
  EXPECT_FALSE(dir_failed);
  umask(mask);
  char now[4096];
  ASSERT_TRUE(getcwd(now, sizeof now));
  EXPECT_EQ(std::string(now), dir + "/42");
  struct stat st {};
  ASSERT_EQ(stat((dir + "/42").c_str(), &st), 0);
  // 07777 takes in the set-id and sticky bits besides the permissions.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  // Entered again as it is.
  ASSERT_TRUE(DOOR_ENTER(dir.c_str(), "42", dir_failed));
  // A link planted in the caller's place is refused, and nothing moves.
  ASSERT_EQ(symlink(outside.c_str(), (dir + "/7").c_str()), 0);
  // The calls above left the process in 42; starting from a known place shows whether the refused
  // one moves it.
  ASSERT_EQ(chdir(here), 0);
  // The link points to a folder that exists, so following it would succeed.
  EXPECT_FALSE(DOOR_ENTER(dir.c_str(), "7", dir_failed));
  EXPECT_EQ(errno, ENOTDIR);
  EXPECT_FALSE(dir_failed);
  ASSERT_TRUE(getcwd(now, sizeof now));
  EXPECT_EQ(std::string(now), here);
  // A missing folder of the sysop's is told apart from the caller's.
  EXPECT_FALSE(DOOR_ENTER((dir + "/missing").c_str(), "1", dir_failed));
  EXPECT_EQ(errno, ENOENT);
  // True blames the folder the sysop configured, false the caller's own inside it.
  EXPECT_TRUE(dir_failed);
  std::filesystem::remove_all(dir);
  std::filesystem::remove_all(outside);
}

// ---- telnet ----

namespace {

// Returns the data bytes left once commands are taken out. The state stays in in, so a command may
// start in one call and end in a later one.
std::string receive(TELNETIN& in, const std::string& bytes) {
  std::string data;
  for (const char c : bytes) {
    unsigned char byte;
    // The cast keeps FFh from turning negative where char is signed. byte counts only when the
    // call returns true.
    if (TELNET_BYTE(in, static_cast<unsigned char>(c), byte)) data += static_cast<char>(byte);
  }
  return data;
}

}  // namespace

TEST(DoorTelnet, CommandsAndNegotiationTakenOut) {
  using namespace std::string_literals;
  // The s suffix keeps NUL bytes inside the strings, and literals are split where a following
  // letter or digit would join the hex escape. Window sizes are two bytes each, high first: 00 50
  // is 80, and 01 FF FF is 01FFh, 511, once the doubled FFh is undone. LF or NUL vanishes only
  // straight after CR.
  const struct {
    const char* what;
    std::string in, data;
    int width, height;
  } cases[] = {
      {"IAC IAC is the byte FFh", "a\xff\xff" "b"s, "a\xff" "b"s, 0, 0},
      {"WILL ECHO, WILL SGA", "\xff\xfb\x01\xff\xfb\x03 "s, " ", 0, 0},
      {"DO and DONT with an option of FFh", "\xff\xfd\x18\xff\xfe\xff" "1"s, "1", 0, 0},
      {"window size", "\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0x"s, "x", 80, 24},
      {"window size with FFh doubled inside", "\xff\xfa\x1f\x01\xff\xff\x00\x19\xff\xf0"s, "", 511, 25},
      {"terminal type", "\xff\xfa\x18\x00" "ANSI\xff\xf0" "2"s, "2", 0, 0},
      {"NOP, GA and AYT", "\xff\xf1" "A\xff\xf9\xff\xf6" "B"s, "AB", 0, 0},
      {"CR NUL is one Enter", "1\r\0" "2"s, "1\r2", 0, 0},
      {"CR LF is one Enter", "1\r\n2"s, "1\r2", 0, 0},
      {"CR CR NUL is two", "\r\r\0"s, "\r\r", 0, 0},
      {"LF and NUL alone stay", "\n\0"s, "\n\0"s, 0, 0},
      {"a long subnegotiation", "\xff\xfa\x18" + std::string(40, 'x') + "\xff\xf0" "y"s, "y", 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TELNETIN whole, bytewise;
    TELNET_START(whole);
    TELNET_START(bytewise);
    EXPECT_EQ(receive(whole, c.in), c.data);
    EXPECT_EQ(whole.WIDTH, c.width);
    EXPECT_EQ(whole.HEIGHT, c.height);
    // Split anywhere, as reads split it.
    std::string data;
    for (const char byte : c.in) data += receive(bytewise, std::string(1, byte));
    EXPECT_EQ(data, c.data);
  }
}

TEST(DoorTelnet, ByteFFhGoesOutDoubled) {
  const std::string in = "a\xff\xff" "b\xff";
  // Output can be twice the input at worst, 10 bytes for these 5; here three FFh make it 8.
  char out[16];
  EXPECT_EQ(std::string(out, static_cast<size_t>(TELNET_ESCAPE(in.data(), static_cast<int>(in.size()), out))),
            "a\xff\xff\xff\xff" "b\xff\xff");
}

// ---- the host's log ----

TEST(DoorLog, LinesStampedInUtc) {
  // Joined without a separator, so the parts bring their own punctuation.
  const char* parts[] = {"node 1", ": started"};
  const struct {
    long long t;
    const char* line;
  } cases[] = {{0, "1970-01-01 00:00:00 UTC appgen: node 1: started\n"},
               {951782400, "2000-02-29 00:00:00 UTC appgen: node 1: started\n"},
               {1798070399, "2026-12-23 23:59:59 UTC appgen: node 1: started\n"}};
  for (const auto& c : cases) {
    char line[128];
    // Built from the returned length, as a full buffer may have no room for a terminator.
    EXPECT_EQ(std::string(line, static_cast<size_t>(DOORLOG_LINE(line, sizeof line, c.t, parts, 2))), c.line);
  }
  // The stamp up to UTC takes 23 characters and the line end the 24th, so the message is cut away
  // entirely.
  char shortline[24];
  EXPECT_EQ(std::string(shortline, static_cast<size_t>(DOORLOG_LINE(shortline, sizeof shortline, 0, parts, 2))),
            "1970-01-01 00:00:00 UTC\n");  // the line end kept
}

// The end line names its reason, and only the file this process wrote:
// another node replacing a file in the folder is not this door's writing.
TEST(DoorLog, EndNamesTheReasonAndOnlyTheFileItWrote) {
  const std::string dir = temp_dir();
  char here[4096];
  ASSERT_TRUE(getcwd(here, sizeof here));
  // FILES are bare names looked up in the working directory; FOLDER is just the text put before
  // them in the log.
  ASSERT_EQ(chdir(dir.c_str()), 0);
  write_file("courier.app", "an earlier application\r\n");
  const std::string logfile = dir + "/log";
  DOORLOG log{};
  log.FD = open(logfile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  std::strcpy(log.WHO, "node 2, user 42, alias Pixel");
  std::strcpy(log.FOLDER, "/srv/apps/42/");
  log.FILE_COUNT = 3;
  log.FILES[0] = "artist.app";
  log.FILES[1] = "courier.app";
  log.FILES[2] = "distsite.app";
  DOORLOG_STARTED(log);
  DOORLOG_ENDED(log, 255, 0, "hang-up");
  // Another node's courier application, in the same folder.
  write_file("courier.app.new", "x");
  // Renaming over the name is how a finished file appears. No snapshot was taken yet, so the
  // change must not be claimed.
  ASSERT_EQ(rename("courier.app.new", "courier.app"), 0);
  DOORLOG_ENDED(log, 0, 0, "finished");
  // This process's own: written between the snapshot and the mark.
  DOORLOG_SNAPSHOT(log);
  write_file("artist.app.new", "x");
  ASSERT_EQ(rename("artist.app.new", "artist.app"), 0);
  // Closes the span that began with the snapshot: changes from here on belong to others.
  DOORLOG_WRITTEN(log);
  write_file("courier.app.new", "y");
  // Changed since the snapshot but after the mark, so the next end lines must name artist.app
  // alone.
  ASSERT_EQ(rename("courier.app.new", "courier.app"), 0);
  DOORLOG_ENDED(log, 0, 0, "finished");
  // A signal takes the place of status and reason, so the reason may be null here.
  DOORLOG_ENDED(log, 0, 15, nullptr);
  DOORLOG_SAY(log.FD, "DOOR32.SYS, line 2: bad");
  close(log.FD);
  // Leaves the folder before it is removed.
  ASSERT_EQ(chdir(here), 0);
  const std::string text = READ_FILE(logfile);
  std::filesystem::remove_all(dir);
  const char* expected[] = {"node 2, user 42, alias Pixel: started\n",
                            "node 2, user 42, alias Pixel: ended with status 255 (hang-up), no file written\n",
                            "node 2, user 42, alias Pixel: ended with status 0 (finished), no file written\n",
                            "node 2, user 42, alias Pixel: ended with status 0 (finished), wrote /srv/apps/42/artist.app\n",
                            "node 2, user 42, alias Pixel: ended by signal 15, wrote /srv/apps/42/artist.app\n",
                            "DOOR32.SYS, line 2: bad\n"};
  size_t at = 0;
  for (const char* tail : expected) {
    const size_t end = text.find('\n', at);
    ASSERT_NE(end, std::string::npos) << text;
    const std::string line = text.substr(at, end + 1 - at);
    // Compares the tail, as the time in front differs from run to run.
    EXPECT_EQ(line.substr(line.size() - std::strlen(tail)), tail) << line;
    // Date and time take 19 characters, "1970-01-01 00:00:00", so the zone starts at offset 19.
    EXPECT_EQ(line.find(" UTC appgen: "), 19u) << line;
    at = end + 1;
  }
  // Nothing may follow the six expected lines.
  EXPECT_EQ(at, text.size());
}
