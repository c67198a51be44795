// KYMAWRD loaded the way the IDE kernel loads it, through the platform loader by full path,
// and its four exports checked against the published word lists and the help behaviour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/platform.h"
#include "platform/ui_services.h"

namespace {

// The lists as the editor must receive them, written out independently of the library's
// tables: directive names in table order, mnemonics in ascending byte order.
const char expected_directives[] =
    "align base bropt bsct clist dc dc.b dc.l dc.w dcb dcb.b dcb.l dcb.w dlist ds ds.b ds.l "
    "ds.w else elsec end endc endif endm endr equ even fail fcb fcc fdb funa if ifc ifdef ifeq "
    "ifge ifgt ifle iflt ifnc ifndef ifne include irp list lit local macro messg mexit mlist "
    "mrepeat nol nolist nopage offset optbr org page plen proc reg repeat repeatl restore rexit"
    " rmb save scross section set setdp spc subttl switch tabs title ttl xbit xbit.b xbit.w "
    "xdef xref xrefb xref.5 xref.9 xref.b xref.l xref.w";
// Adjacent literals join into one string, so each break needs exactly one space, at the end of one
// piece or the start of the next. A missing space would fuse two words, and a doubled one would
// fail the exact comparison.
const char expected_mnemonics[] =
    "adc adcs add adds addw adr and ands asr asrs b bal bcc bcs beq bfc bfi bge bgt bhi bhs bic"
    " bics bkpt bl ble blo bls blt blx bmi bne bpl bvc bvs bx bxj cbnz cbz cdp cdp2 clrex clz "
    "cmn cmp cps cpsd cpse cpy dbg dmb dsb eor eors isb it ite itee iteee iteet itet itete "
    "itett itt itte ittee ittet ittt ittte itttt ldc ldc2 ldmdb ldmea ldmfd ldmia ldr ldrb "
    "ldrbt ldrd ldrex ldrexb ldrexd ldrexh ldrh ldrht ldrsb ldrsbt ldrsh ldrsht ldrt lsl lsls "
    "lsr lsrs mcr mcr2 mcrr mcrr2 mla mls mov movs movt movw mrc mrc2 mrrc mrrc2 mrs msr mul "
    "muls mvn mvns neg negs nop orn orns orr orrs pkhbt pkhtb pld pli pop push qadd qadd16 "
    "qadd8 qasx qdadd qdsub qsax qsub qsub16 qsub8 rbit rev rev16 revsh rfe rfedb rfeia ror "
    "rors rrx rrxs rsb rsbs sadd16 sadd8 sasx sbc sbcs sbfx sdiv sel setend sev shadd16 shadd8 "
    "shasx shsax shsub16 shsub8 smc smlabb smlabt smlad smladx smlal smlalbb smlalbt smlald "
    "smlaldx smlaltb smlaltt smlatb smlatt smlawb smlawt smlsd smlsdx smlsld smlsldx smmla "
    "smmlar smmls smmlsr smmul smmulr smuad smuadx smulbb smulbt smull smultb smultt smulwb "
    "smulwt smusd smusdx srs srsdb srsia ssat ssat16 ssax ssub16 ssub8 stc stc2 stc2l stcl "
    "stmdb stmea stmfd stmia str strb strbt strd strex strexb strexd strexh strh strht strt sub"
    " subs subw svc sxtab sxtab16 sxtah sxtb sxtb16 sxth tbb tbh teq tst uadd16 uadd8 uasx ubfx"
    " udiv uhadd16 uhadd8 uhasx uhsax uhsub16 uhsub8 umaal umlal umull uqadd16 uqadd8 uqasx "
    "uqsax uqsub16 uqsub8 usad8 usada8 usat usat16 usax usub16 usub8 uxtab uxtab16 uxtah uxtb "
    "uxtb16 uxth wfe wfi yield";

using IsADirective = int (*)(const char *, void *, int, const char *);
using IsMnemonic = int (*)(const char *);
using GetText = const char *(*)();

// The loaded library and its four entry points. The pointers hold only while the library stays
// loaded, so they must not be used after TearDown().
struct Vocabulary {
  void *library = nullptr;
  IsADirective is_a_directive = nullptr;
  IsMnemonic is_mnemonic = nullptr;
  GetText get_directives = nullptr;
  GetText get_mnemonics = nullptr;
};

// Loads the library anew for each test and points its UI log at a temporary file. Tests drive the
// lookups through v and learn from ui_log() whether help was opened.
class KymawrdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    v.library = platform::load_library(KYMAWRD_PATH);
    ASSERT_NE(v.library, nullptr) << platform::library_error();
    v.is_a_directive = reinterpret_cast<IsADirective>(platform::find_symbol(v.library, "isADirective"));
    v.is_mnemonic = reinterpret_cast<IsMnemonic>(platform::find_symbol(v.library, "isMnemonic"));
    v.get_directives = reinterpret_cast<GetText>(platform::find_symbol(v.library, "getDirectives"));
    v.get_mnemonics = reinterpret_cast<GetText>(platform::find_symbol(v.library, "getMnemonics"));
    // A fatal failure here keeps the test body from running, so the tests can call the four
    // pointers without checking them.
    ASSERT_TRUE(v.is_a_directive && v.is_mnemonic && v.get_directives && v.get_mnemonics);
    ::unsetenv("KY_UI_CTRL");
    // A log left by an earlier test would be taken for help opened by this one, so it is removed
    // first.
    log_path = ::testing::TempDir() + "kymawrd_ui.log";
    std::remove(log_path.c_str());
    ::setenv("KY_UI_LOG", log_path.c_str(), 1);
  }
  void TearDown() override {
    ::unsetenv("KY_UI_LOG");
    ::unsetenv("KY_UI_CTRL");
    // TearDown() also runs when SetUp() failed to load the library, and the handle is then null.
    if (v.library) platform::free_library(v.library);
  }
  // Gives the whole log, or an empty string when the file does not exist, so a lookup that opened
  // no help compares equal to "".
  std::string ui_log() const {
    std::ifstream in(log_path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  Vocabulary v;
  std::string log_path;
};

TEST_F(KymawrdTest, ListsAreThePublishedTexts) {
  EXPECT_STREQ(v.get_directives(), expected_directives);
  // The fixed lengths also catch a change made to the library's table and to the list above alike.
  EXPECT_EQ(std::string(v.get_directives()).size(), 492u);
  EXPECT_STREQ(v.get_mnemonics(), expected_mnemonics);
  EXPECT_EQ(std::string(v.get_mnemonics()).size(), 1518u);
  // The same constant text on every call: the kernel may keep the pointer.
  EXPECT_EQ(v.get_directives(), v.get_directives());
}

TEST_F(KymawrdTest, EveryListedDirectiveIsFoundWithItsLength) {
  std::istringstream words(expected_directives);
  std::string word;
  int count = 0;
  while (words >> word) {
    EXPECT_EQ(v.is_a_directive(word.c_str(), nullptr, 0, nullptr), int(word.size())) << word;
    ++count;
  }
  // Without the count, the loop would pass on an emptied or shortened list.
  EXPECT_EQ(count, 90);
}

TEST_F(KymawrdTest, DirectiveLookupEdges) {
  struct Case {
    const char *word;
    int length;
  };
  // Directives match only in lower case and as whole words: "dc." and "dc.ww" fail although "dc"
  // and "dc.w" are listed, and a trailing space is not trimmed. "\xe9t" starts with a byte that is
  // negative where char is signed.
  const Case cases[] = {
      {"dc.w", 4},   {"DC.W", 0},    {"Align", 0},   {"xrefb", 5},  {"xref.5", 6},
      {"alpha", 0},  // stops at "base"
      {"ab", 0},     {"zzz", 0},     {"~", 0},       {"", 0},       {"\xe9t", 0},
      {"dc.", 0},    {"dc.ww", 0},   {"align ", 0},  {"bropt", 5},  {"xref.w", 6},
  };
  for (const Case &c : cases)
    EXPECT_EQ(v.is_a_directive(c.word, nullptr, 0, nullptr), c.length) << "word: " << c.word;
  // Help is asked for here, so the log check below also shows that a null word opens none.
  EXPECT_EQ(v.is_a_directive(nullptr, nullptr, 1, nullptr), 0);
  EXPECT_EQ(ui_log(), "");  // show_help 0 never opens help
}

TEST_F(KymawrdTest, HelpTopicsFollowTheCtrlKey) {
  std::string start;
  ASSERT_TRUE(platform::get_current_directory(&start));
  // The trailing slash has to go because the expected log lines give the directory without one.
  // The size test leaves a root path "/" whole.
  std::string help_dir = ::testing::TempDir();
  while (help_dir.size() > 1 && help_dir.back() == '/') help_dir.pop_back();

  struct Case {
    const char *word;
    const char *ctrl;  // null = key up
    int length;
    std::string logged;
  };
  // With the key up, "endm" opens popup topic 50 from the help directory; with it down, topic 14
  // of the other file from the starting directory. Both "1" and "down" count as held. "fcb" and
  // "endr" are found but have no topic, so their length comes back and nothing is logged.
  const Case cases[] = {
      {"endm", nullptr, 4, "help file=ASMPOPUP.HLP command=popup context=50 dir=" + help_dir + "\n"},
      {"endm", "1", 4, "help file=ASMHELP.HLP command=context context=14 dir=" + start + "\n"},
      {"ds.w", nullptr, 4, "help file=ASMPOPUP.HLP command=popup context=8 dir=" + help_dir + "\n"},
      {"ds.w", "down", 4, "help file=ASMHELP.HLP command=context context=43 dir=" + start + "\n"},
      {"fcb", nullptr, 3, ""},
      {"fcb", "1", 3, ""},
      {"endr", nullptr, 4, ""},
      {"ENDM", nullptr, 0, ""},
  };
  for (const Case &c : cases) {
    // Starts each case without a log, so the comparison sees this call's line alone.
    std::remove(log_path.c_str());
    if (c.ctrl) ::setenv("KY_UI_CTRL", c.ctrl, 1); else ::unsetenv("KY_UI_CTRL");
    EXPECT_EQ(v.is_a_directive(c.word, nullptr, 1, help_dir.c_str()), c.length) << c.word;
    EXPECT_EQ(ui_log(), c.logged) << c.word << " ctrl " << (c.ctrl ? c.ctrl : "up");
    std::string now;
    ASSERT_TRUE(platform::get_current_directory(&now));
    // The current directory belongs to the whole process, so a lookup that left it changed would
    // upset the relative paths of its host.
    EXPECT_EQ(now, start) << "current directory not restored after " << c.word;
  }
}

// A null or missing help directory does not suppress the popup: it opens from the directory the
// process is already in, and the word's length is still returned.
TEST_F(KymawrdTest, PopupWithUnusableHelpDirectoryKeepsTheCurrentDirectory) {
  std::string start;
  ASSERT_TRUE(platform::get_current_directory(&start));
  const char *dirs[] = {nullptr, "/nonexistent/help/dir"};
  for (const char *dir : dirs) {
    std::remove(log_path.c_str());
    EXPECT_EQ(v.is_a_directive("align", nullptr, 1, dir), 5);
    EXPECT_EQ(ui_log(), "help file=ASMPOPUP.HLP command=popup context=1 dir=" + start + "\n");
  }
}

// Unlike directives, mnemonics match in either case, but still only as whole words.
TEST_F(KymawrdTest, MnemonicsAreTheListedWordsInAnyCase) {
  std::istringstream words(expected_mnemonics);
  std::string word;
  int count = 0;
  while (words >> word) {
    EXPECT_EQ(v.is_mnemonic(word.c_str()), int(word.size())) << word;
    ++count;
  }
  EXPECT_EQ(count, 281);
  struct Case {
    const char *word;
    int length;
  };
  // "mo" is a mere prefix and "dc.w" a directive, so neither counts. 0xC1 is 'A' with the top bit
  // set, so a lookup that dropped that bit would find "add". The literal is split because "dd"
  // would otherwise be read as more hex digits.
  const Case cases[] = {{"mov", 3}, {"MOV", 3}, {"Movs", 4}, {"yield", 5}, {"mo", 0},
                        {"movx", 0}, {"", 0}, {"dc.w", 0}, {"mov ", 0}, {"\xc1" "dd", 0}};
  for (const Case &c : cases) EXPECT_EQ(v.is_mnemonic(c.word), c.length) << c.word;
  EXPECT_EQ(v.is_mnemonic(nullptr), 0);
}

}  // namespace
