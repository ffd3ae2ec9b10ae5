#include "cli/flag_lexer.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace cli {
namespace {

// What the lexer makes of `args`, read to the end or to the first failure:
// each option as "name" or "name=value", a value taken for the names in
// `with_value`, then "| rest..." or "! message".
std::string Transcript(const std::vector<std::string>& args,
                       const std::set<std::string_view>& with_value,
                       ShowArgument show = nullptr) {
  FlagLexer lexer(args, show);
  std::string out;
  Flag flag;
  while (true) {
    base::Status lexed = lexer.Next(&flag);
    if (lexed.ok() && !lexer.done() && with_value.contains(flag.name)) {
      lexed = lexer.TakeValue(&flag);
    }
    if (!lexed.ok()) return out + "! " + lexed.message();
    if (lexer.done()) break;
    out += std::string(flag.name);
    if (flag.has_value) out += "=" + std::string(flag.value);
    out += " ";
  }
  out += "|";
  for (const std::string& arg : lexer.rest()) out += " " + arg;
  return out;
}

TEST(FlagLexerTest, Table) {
  struct Case {
    std::vector<std::string> args;
    std::set<std::string_view> with_value;
    std::string transcript;
  };
  const Case cases[] = {
      {{}, {}, "|"},
      {{"a", "-b"}, {}, "| a -b"},
      {{"-", "-b"}, {}, "| - -b"},
      {{"-a", "--b", "c"}, {}, "a b | c"},
      {{"-a", "--", "--", "-b"}, {}, "a | -- -b"},
      {{"-a=", "--b=x=y", "-c=-d"}, {}, "a= b=x=y c=-d |"},
      // Without a value taken, what follows is the next argument.
      {{"-v", "x"}, {}, "v | x"},
      {{"-v", "x", "y"}, {"v"}, "v=x | y"},
      {{"-v=", "x"}, {"v"}, "v= | x"},
      {{"--v", "--"}, {"v"}, "v=-- |"},
      {{"-v", "-w"}, {"v"}, "v=-w |"},
      {{"-a", "-v"}, {"v"}, "a ! flag needs an argument: -v"},
      {{"---"}, {}, "! bad flag syntax: ---"},
      {{"-a", "---b=c"}, {}, "a ! bad flag syntax: ---b=c"},
      {{"-=x"}, {}, "! bad flag syntax: -=x"},
      {{"--="}, {}, "! bad flag syntax: --="},
      // The end is reached before a bad argument after it.
      {{"x", "---"}, {}, "| x ---"},
  };
  for (const Case& c : cases) {
    std::string row;
    for (const std::string& arg : c.args) row += "[" + arg + "]";
    EXPECT_EQ(Transcript(c.args, c.with_value), c.transcript) << row;
  }
}

TEST(FlagLexerTest, BadSyntaxShowsTheArgumentAsTheCallerWords) {
  ShowArgument capital_x = [](std::string_view arg) {
    std::string shown(arg);
    for (char& c : shown) c = (c == 'x' ? 'X' : c);
    return shown;
  };
  EXPECT_EQ(Transcript({"-x", "---x=x"}, {}, capital_x),
            "x ! bad flag syntax: ---X=X");
}

TEST(FlagLexerTest, StaysDoneAfterTheEnd) {
  std::vector<std::string> args = {"-a", "b", "-c"};
  FlagLexer lexer(args);
  Flag flag;
  EXPECT_TRUE(lexer.rest().empty());
  ASSERT_TRUE(lexer.Next(&flag).ok());
  ASSERT_TRUE(lexer.Next(&flag).ok());
  ASSERT_TRUE(lexer.done());
  ASSERT_TRUE(lexer.Next(&flag).ok());
  EXPECT_TRUE(lexer.done());
  EXPECT_TRUE(flag.name.empty());
  ASSERT_EQ(lexer.rest().size(), 2u);
  EXPECT_EQ(lexer.rest()[0], "b");
}

TEST(FlagLexerTest, TakeOperandGoesOnAfterIt) {
  // Each operand taken as "[operand]"; "--" still ends everything.
  struct Case {
    std::vector<std::string> args;
    std::string transcript;
  };
  const Case cases[] = {
      {{}, "|"},
      {{"x", "-a"}, "[x] a |"},
      {{"-a", "x", "y", "-b"}, "a [x] [y] b |"},
      {{"-", "-a"}, "[-] a |"},
      {{"-v", "x", "y"}, "v=x [y] |"},
      {{"x", "--", "-a", "y"}, "[x] | -a y"},
      {{"--", "x", "-a"}, "| x -a"},
  };
  for (const Case& c : cases) {
    FlagLexer lexer(c.args);
    std::string out;
    Flag flag;
    std::string_view operand;
    while (true) {
      ASSERT_TRUE(lexer.Next(&flag).ok());
      if (lexer.done()) {
        if (!lexer.TakeOperand(&operand)) break;
        out += "[" + std::string(operand) + "] ";
        continue;
      }
      if (flag.name == "v") {
        ASSERT_TRUE(lexer.TakeValue(&flag).ok());
      }
      out += std::string(flag.name);
      if (flag.has_value) out += "=" + std::string(flag.value);
      out += " ";
    }
    out += "|";
    for (const std::string& arg : lexer.rest()) out += " " + arg;
    EXPECT_EQ(out, c.transcript);
    EXPECT_FALSE(lexer.TakeOperand(&operand));
  }
}

TEST(FlagLexerTest, UndefinedFlag) {
  EXPECT_EQ(UndefinedFlag("URL").message(),
            "flag provided but not defined: -URL");
}

TEST(FlagLexerTest, InvalidValueWordings) {
  ShowArgument hide_digits = [](std::string_view arg) {
    std::string shown(arg);
    for (char& c : shown) c = (c >= '0' && c <= '9' ? '*' : c);
    return shown;
  };
  Flag jobs{"jobs", true, "12x"};
  Flag first{"isFirst", true, "a\"b"};
  EXPECT_EQ(InvalidFlagValue(jobs, "not a whole number").message(),
            "invalid value \"12x\" for -jobs: not a whole number");
  EXPECT_EQ(InvalidFlagValue(jobs, "empty", hide_digits).message(),
            "invalid value \"**x\" for -jobs: empty");
  EXPECT_EQ(InvalidSwitchValue(first).message(),
            "invalid boolean value \"a\\\"b\" for -isFirst: parse error");
  EXPECT_EQ(
      InvalidSwitchValue(Flag{"isFirst", true, "t1"}, hide_digits).message(),
      "invalid boolean value \"t*\" for -isFirst: parse error");
}

TEST(ReadSwitchTest, Table) {
  struct Case {
    Flag flag;
    bool read;
    bool value;  // the value left, from false
  };
  const Case cases[] = {
      {{"s", false, ""}, true, true},      {{"s", true, "1"}, true, true},
      {{"s", true, "t"}, true, true},      {{"s", true, "T"}, true, true},
      {{"s", true, "true"}, true, true},   {{"s", true, "TRUE"}, true, true},
      {{"s", true, "True"}, true, true},   {{"s", true, "0"}, true, false},
      {{"s", true, "F"}, true, false},     {{"s", true, "False"}, true, false},
      {{"s", true, ""}, false, false},     {{"s", true, "yes"}, false, false},
      {{"s", true, "tRUE"}, false, false}, {{"s", true, "true "}, false, false},
      {{"s", true, "2"}, false, false},
  };
  for (const Case& c : cases) {
    bool value = false;
    EXPECT_EQ(ReadSwitch(c.flag, &value).ok(), c.read)
        << "\"" << c.flag.value << "\"";
    EXPECT_EQ(value, c.value) << "\"" << c.flag.value << "\"";
  }
  // A failed read leaves the value as it was.
  bool value = true;
  EXPECT_FALSE(ParseBool("no", &value));
  EXPECT_TRUE(value);
  EXPECT_TRUE(ParseBool("f", &value));
  EXPECT_FALSE(value);
}

}  // namespace
}  // namespace cli
