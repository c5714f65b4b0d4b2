// The built-in functions of the language and the text functions the engine adds.
#include <gtest/gtest.h>

#include "test_data.h"

namespace vantry::view::testing {
namespace {

// For failing templates, want holds the "ERROR: "-prefixed message, in which the inline template
// is named t.
struct Case {
  const char* tpl;
  const char* want;
};

// One Engine serves every case of a table, so the cases run in order against the same instance.
void RunCases(std::span<const Case> cases) {
  Engine engine;
  for (const Case& c : cases) EXPECT_EQ(Render(engine, c.tpl), c.want) << c.tpl;
}

TEST(BuiltinsTest, AndOrNotShortCircuit) {
  // and returns its first false operand or its last one; or returns its first true operand or its
  // last one. Later operands are never evaluated, so index .strs 99 does not fail here. A piped
  // value becomes the last operand: .title | and 1 is and 1 "Hello".
  const Case cases[] = {
      {"${and 1 0 2}", "0"},
      {"${and 1 2}", "2"},
      {"${or 0 \"\" \"x\" \"y\"}", "x"},
      {"${or 0 \"\"}", ""},
      {"${or .title (index .strs 99)}", "Hello"},  // the failing call is never made
      {"${and .zero (index .strs 99)}", "0"},
      {"${or .missing \"default\"}", "default"},
      {"${.title | and 1}", "Hello"},
      {"${not 0} ${not .title}", "true false"},
  };
  RunCases(cases);
}

TEST(BuiltinsTest, LenIndexSlice) {
  // len counts bytes, so "世" is 3. Indexing a string gives a byte value ('b' is 98). index with no
  // keys returns the collection itself. .years is indexed by an integer key. The three-index slice
  // form returns only the first element.
  const Case cases[] = {
      {"${len \"世\"} ${len .strs} ${len .m} ${len .years}", "3 3 2 2"},
      {"${index .strs 1} ${index \"abc\" 1} ${index .m \"a\"}", "b 98 1"},
      {"${index .nested \"inner\" \"x\"}", "deep"},
      {"${index .years 2024}", "y24"},
      {"${index .strs}", "[a b c]"},
      {"${slice \"hello\" 1 3} ${slice \"hello\" 2} ${slice \"hello\"}", "el llo hello"},
      {"${slice .strs 1} ${slice .strs 1 2} ${slice .strs 0 1 2}", "[b c] [b] [a]"},
  };
  RunCases(cases);
}

TEST(BuiltinsTest, PrintAndPrintln) {
  // print puts a space between two operands only when neither is a string, so 1 2 "a" "b" 3 gives
  // "1 2ab3". println always separates with spaces and adds a newline.
  const Case cases[] = {
      {"${print 1 2 \"a\" \"b\" 3}", "1 2ab3"},
      {"${print .nil .yes}", "<nil> true"},
      {"${println 1 \"a\" .f}", "1 a 1.5\n"},
  };
  RunCases(cases);
}

TEST(BuiltinsTest, PrintfVerbsFlagsWidthPrecision) {
  // %.0f rounds halves to even: 2.5 gives 2 and 3.5 gives 4. The binary value 0.25 gives 0.2 at
  // one decimal. For floats, %x prints a hex mantissa and exponent. %b prints an integer mantissa
  // times a power of two: 1.0 is 4503599627370496p-52. %*d takes its width from the arguments, so
  // 4 7 gives "   7". %[2]d picks an argument by position.
  const Case cases[] = {
      {"${printf \"%d|%5d|%-5d|%05d|%+d|% d\" 42 42 42 42 42 42}", "42|   42|42   |00042|+42| 42"},
      {"${printf \"%x %X %o %O %b\" 255 255 8 8 5}", "ff FF 10 0o10 101"},
      {"${printf \"%#x %#o %#b %x\" 255 8 5 -255}", "0xff 010 0b101 -ff"},
      {"${printf \"%.3d|%6.3d|%-+6d|\" 7 7 7}", "007|   007|+7    |"},
      {"${printf \"%c%c %q %U\" 72 19990 97 19990}", "H世 'a' U+4E16"},
      {"${printf \"%s|%10s|%-10s|%.2s|%5.1s|\" \"ab\" \"ab\" \"ab\" \"hello\" \"xyz\"}",
       "ab|        ab|ab        |he|    x|"},
      {"${printf \"%q %+q %#q\" \"a\\\"b\\n\" \"é\" \"raw\"}", "\"a\\\"b\\n\" \"\\u00e9\" `raw`"},
      {"${printf \"%x % x %#X\" \"hi\" \"hi\" \"hi\"}", "6869 68 69 0X6869"},
      {"${printf \"%f|%.2f|%8.3f|%-8.1f|%08.3f|%+.1f\" 3.14159 3.14159 3.14159 3.14159 -3.14159 "
       "2.0}",
       "3.141590|3.14|   3.142|3.1     |-003.142|+2.0"},
      {"${printf \"%.0f %.0f %.1f\" 2.5 3.5 0.25}", "2 4 0.2"},
      {"${printf \"%e %E %.2e\" 1234.5678 0.000123 1234.5678}",
       "1.234568e+03 1.230000E-04 1.23e+03"},
      {"${printf \"%g %g %g %g %.3g %G\" 100000.0 1000000.0 0.000012345 123456789.0 3.14159 1e-7}",
       "100000 1e+06 1.2345e-05 1.23456789e+08 3.14 1E-07"},
      {"${printf \"%x %.2x %b\" 3.0 1.0 1.0}", "0x1.8p+01 0x1.00p+00 4503599627370496p-52"},
      {"${printf \"%v %v %v %v %v\" 1 1.5 \"s\" true .nil}", "1 1.5 s true <nil>"},
      {"${printf \"%v|%d|%s\" .list .strs .strs}",
       "[1 two 3.5]|[%!d(string=a) %!d(string=b) %!d(string=c)]|[a b c]"},
      {"${printf \"%v %+v\" .m .post}",
       "map[a:1 b:2] &{Title:Tea time Views:7 CreatedAt:2019-12-10 07:22:26 secret:hidden}"},
      {"${printf \"%t %v %s\" true .when .when}", "true 2019-12-10 07:22:26 2019-12-10 07:22:26"},
      {"${printf \"%T %T %T %T\" 1 1.5 \"x\" .list}", "int float64 string []interface {}"},
      {"${printf \"100%%\"}", "100%"},
      {"${printf \"%[2]d %[1]d\" 1 2}", "2 1"},
      {"${printf \"%*d|%-*d|%.*f\" 4 7 3 8 2 3.14159}", "   7|8  |3.14"},
  };
  RunCases(cases);
}

TEST(BuiltinsTest, PrintfMismatchesAreWrittenNotThrown) {
  // A verb that does not fit its argument is written as %!verb(type=value) and the render still
  // succeeds. Absent arguments show MISSING and leftovers show EXTRA. A width too large to read
  // ends up as NOVERB, with the number reported as EXTRA.
  const Case cases[] = {
      {"${printf \"%d\" \"x\"}", "%!d(string=x)"},
      {"${printf \"%s\" 5}", "%!s(int=5)"},
      {"${printf \"%d\" 2.0}", "%!d(float64=2)"},
      {"${printf \"%f\" 2}", "%!f(int=2)"},
      {"${printf \"%s\" .nil}", "%!s(<nil>)"},
      {"${printf \"%d %d\" 1}", "1 %!d(MISSING)"},
      {"${printf \"%d\" 1 2 \"x\"}", "1%!(EXTRA int=2, string=x)"},
      {"${printf \"%z\" 1}", "%!z(int=1)"},
      {"${printf \"%[3]d\" 1}", "%!d(BADINDEX)"},
      {"${printf \"%\"}", "%!(NOVERB)"},
      {"${printf \"%*d\" \"x\" 1}", "%!(BADWIDTH)1"},
      {"${printf \"%9999999d\" 1}", "%!(NOVERB)%!(EXTRA int=1)"},
  };
  RunCases(cases);
}

TEST(BuiltinsTest, HtmlJsUrlquery) {
  const Case cases[] = {
      {"${html \"<a href='x'>&\\\"</a>\"}", "&lt;a href=&#39;x&#39;&gt;&amp;&#34;&lt;/a&gt;"},
      {"${html 1 2}", "1 2"},
      {"${js \"a'b\\\"c<d>&=\\\\\\n\\t世\\u2028\"}",
       "a\\'b\\\"c\\u003Cd\\u003E\\u0026\\u003D\\\\\\u000A\\u0009世\\u2028"},
      {"${urlquery \"a b&c=d/é~\"}", "a+b%26c%3Dd%2F%C3%A9~"},
  };
  RunCases(cases);
}

TEST(BuiltinsTest, Call) {
  // call runs a function-valued field with the given arguments; .count returns how many it
  // received, 0 and 2. Passing arguments to such a field without call fails, because only methods
  // take arguments directly.
  const Case cases[] = {
      {"${call .count} ${call .count 1 \"a\"}", "0 2"},
      {"${call .nil}",
       "ERROR: template: t:1:2: executing \"t\" at <call .nil>: error calling call: call of nil"},
      {"${call .title}",
       "ERROR: template: t:1:2: executing \"t\" at <call .title>: error calling call: non-function "
       "of type string"},
      {"${.count 1}",
       "ERROR: template: t:1:2: executing \"t\" at <.count>: count is not a method but has "
       "arguments"},
  };
  RunCases(cases);
}

TEST(BuiltinsTest, Comparisons) {
  // eq with several operands is true when the first equals any of the rest. Ints and floats
  // compare by value. int against string, ordering of bools or nil, and comparing lists all fail
  // the render with the messages below. A missing key compared to "x" is simply false.
  const Case cases[] = {
      {"${eq 1 1} ${eq 1 2} ${eq \"a\" \"b\" \"a\"} ${eq true true}", "true false true true"},
      {"${eq 2 2.0} ${lt 1 1.5} ${ge 2.0 2} ${gt 3 2.5}",
       "true true true true"},  // ints and floats mix
      {"${ne 1 2} ${ne \"a\" \"a\"}", "true false"},
      {"${lt \"a\" \"b\"} ${le \"b\" \"b\"} ${gt \"b\" \"a\"} ${ge \"a\" \"b\"}",
       "true true true false"},
      {"${eq .nil nil} ${eq .missing \"x\"} ${eq .nopost nil} ${eq .post nil}",
       "true false true false"},
      {"${eq .post .post} ${eq .when .when}", "true true"},
      {"${eq 1 \"1\"}",
       "ERROR: template: t:1:2: executing \"t\" at <eq 1 \"1\">: error calling eq: incompatible "
       "types for comparison"},
      {"${lt true false}",
       "ERROR: template: t:1:2: executing \"t\" at <lt true false>: error calling lt: invalid type "
       "for comparison"},
      {"${lt .nil 1}",
       "ERROR: template: t:1:2: executing \"t\" at <lt .nil 1>: error calling lt: invalid type for "
       "comparison"},
      {"${eq .list .list}",
       "ERROR: template: t:1:2: executing \"t\" at <eq .list .list>: error calling eq: "
       "non-comparable type []interface {}"},
      {"${eq 1}",
       "ERROR: template: t:1:2: executing \"t\" at <eq 1>: error calling eq: missing argument for "
       "comparison"},
  };
  RunCases(cases);
}

TEST(TextFunctionsTest, MarkupAndUrls) {
  // text drops tags and comments but keeps "1<2" and "a<b", which are not tags. htmlencode writes
  // &quot; and &#039;, unlike html. htmldecode keeps unknown entities and turns &#0; into U+FFFD.
  // urldecode leaves invalid escapes such as %zz and a trailing % as they are. nl2br treats \r\n,
  // \n and \r each as one break.
  const Case cases[] = {
      {"${text \"<p class='a>b'>Hello <b>world</b><!-- c --></p> 1<2 a<b\"}",
       "Hello world 1<2 a<b"},
      {"${htmlencode \"<a href=\\\"x\\\">'&'</a>\"}",
       "&lt;a href=&quot;x&quot;&gt;&#039;&amp;&#039;&lt;/a&gt;"},
      {"${htmldecode \"&lt;p&gt; &amp;amp; &#39;&#x4e16;&#19990; &copy;&nbsp;&eacute;&hellip; "
       "&bogus; &#0;\"}",
       "<p> &amp; '世世 ©\u00a0é… &bogus; \ufffd"},
      {"${url \"a b/c?d\"} ${urlencode \"é&\"}", "a+b%2Fc%3Fd %C3%A9%26"},
      {"${urldecode \"a+b%2Fc%C3%A9%zz%\"}", "a b/cé%zz%"},
      {"${nl2br \"a\\r\\nb\\nc\\rd\"}", "a<br>b<br>c<br>d"},
      {"${highlight \"go is go\" \"go\" \"red\"}",
       "<span style=\"color:red;\">go</span> is <span style=\"color:red;\">go</span>"},
  };
  RunCases(cases);
}

TEST(TextFunctionsTest, CharactersAndCase) {
  // substr counts characters, not bytes. A negative start counts from the end, so -3 with length 2
  // gives "ll". A negative length drops characters from the end, so 1, -1 gives "ell". A start
  // past the end gives an empty string. strlimit appends "..." or the given suffix only when it
  // cuts. hidestr hides that percent of characters in the middle: 11 × 40% = 4.4 gives 4 stars,
  // and 3 × 50% = 1.5 gives 1.
  const Case cases[] = {
      {"${substr \"Hello世界\" 5} ${substr \"Hello世界\" 1 3} ${substr \"Hello世界\" 4 2}",
       "世界 ell o世"},
      {"[${substr \"Hello\" -3 2}][${substr \"Hello\" 1 -1}][${substr \"Hello\" 9}][${substr "
       "\"Hello\" 2 -5}]",
       "[ll][ell][][]"},
      {"${strlimit \"Hello世界\" 6} ${strlimit \"Hello\" 5} ${strlimit \"Hello\" 2 \"…\"}",
       "Hello世... Hello He…"},
      {"${replace \"a-b-c\" \"-\" \"+\"} ${replace \"abc\" \"\" \"x\"}", "a+b+c abc"},
      {"${compare \"a\" \"b\"} ${compare \"b\" \"a\"} ${compare \"a\" \"a\"}", "-1 1 0"},
      {"${hidestr \"13800138000\" 40 \"*\"} ${hidestr \"张三丰\" 50 \"*\"} ${hidestr \"ab\" 0 "
       "\"*\"}",
       "138****8000 张*丰 ab"},
      {"${toupper \"Héllo ωmega ёж\"} ${tolower \"ÀÉ ΣΩ ЖЁ ABC\"}", "HÉLLO ΩMEGA ЁЖ àé σω жё abc"},
      {"${substr 12345 1 2} ${toupper .nil}|", "23 |"},
  };
  RunCases(cases);
}

TEST(TextFunctionsTest, DateReadsStampsInAnyUnit) {
  // The unit is chosen by the size of the stamp: 1577836800 is read as seconds, with three more
  // digits as milliseconds, and so on. u prints milliseconds, so 123456 µs gives 123. A stamp of 0
  // prints year 0001, a negative stamp falls before 1970, and a numeric string is accepted.
  const Case cases[] = {
      {"${date \"Y-m-d H:i:s\" 1577836800}", "2020-01-01 00:00:00"},     // seconds
      {"${date \"Y-m-d H:i:s\" 1577836800123}", "2020-01-01 00:00:00"},  // milliseconds
      {"${date \"Y-m-d u\" 1577836800123456}", "2020-01-01 123"},        // microseconds
      {"${date \"Y-m-d\" 1577836800000000000}", "2020-01-01"},           // nanoseconds
      {"${date \"Y\" 0}", "0001"},
      {"${date \"Y-m-d\" -86400}", "1969-12-31"},
      {"${date \"jS F\" \"1579564800\"}", "21th January"},
  };
  RunCases(cases);
  Engine engine;
  // Without a stamp, date formats the current time, so the expected value comes from Time::Now.
  std::string year = Time::Now().Format("Y");
  EXPECT_EQ(Render(engine, "${date \"Y\"}"), year);
}

TEST(TextFunctionsTest, WrongArgumentsFailTheRender) {
  // A wrong number of arguments, or an argument of the wrong type, fails the whole render. The
  // message names the function and the counts or types involved.
  const Case cases[] = {
      {"${substr \"x\"}",
       "ERROR: template: t:1:2: executing \"t\" at <substr \"x\">: wrong number of args for "
       "substr: want at least 2 got 1"},
      {"${compare \"a\" \"b\" \"c\"}",
       "ERROR: template: t:1:2: executing \"t\" at <compare \"a\" \"b\" \"c\">: wrong number of "
       "args for compare: want 2 got 3"},
      {"${substr .list 1}",
       "ERROR: template: t:1:2: executing \"t\" at <substr .list 1>: error calling substr: wrong "
       "type for value; expected string; got []interface {}"},
      {"${strlimit \"abc\" \"x\"}",
       "ERROR: template: t:1:2: executing \"t\" at <strlimit \"abc\" \"x\">: error calling "
       "strlimit: wrong type for value; expected int; got string \"x\""},
  };
  RunCases(cases);
}

}  // namespace
}  // namespace vantry::view::testing
