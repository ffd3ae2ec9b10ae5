/*
 * Pins down how repository queries are written and how their answers are read back, using fixed
 * strings and no network. The first tests go from a name to an escaped literal, to a query with
 * one alias per repository, to the JSON body that carries it. The later ones feed answer bodies to
 * ReadReposAnswer and compare the result, alias by alias, with values built by Found, Gone and
 * Unknown. The last test covers the timestamps that such answers carry.
 */
#include "vet/network/repos_query.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "json/json_reader.h"

namespace vet {
namespace {

constexpr std::time_t kNewYear = 1767225600;  // 2026-01-01T00:00:00Z

using State = RepoAnswer::State;

TEST(GraphQlStringTest, EscapesWhatAGraphQlStringMayNotHold) {
  const struct {
    // A std::string and not a char pointer, because one case holds a NUL byte: its explicit length
    // of 6 covers "nul" and the three control bytes after it.
    std::string value;
    std::string literal;
  } kCases[] = {
      {"plain-name_1.0", "\"plain-name_1.0\""},
      {"", "\"\""},
      {"say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\""},
      {"a\nb\tc\rd", "\"a\\u000Ab\\u0009c\\u000Dd\""},
      {std::string("nul\0\x1f\x7f", 6), "\"nul\\u0000\\u001F\\u007F\""},
      {"caf\xc3\xa9 \xf0\x9f\x90\x99", "\"caf\xc3\xa9 \xf0\x9f\x90\x99\""},
      {"bad \xff \xc3", "\"bad \\uFFFD \\uFFFD\""},
      {"\") { evil }", "\"\\\") { evil }\""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(GraphQlString(c.value), c.literal);
  }
}

TEST(ReposQueryTest, OneAliasPerRepositoryInOrder) {
  // The second name holds a quote and a backslash, so the expected query also shows that owner and
  // name both pass through the escaping.
  std::vector<RepoName> repos = {{"acme", "tool"}, {"o\"x", "n\\y"}};
  const std::string fields =
      " { nameWithOwner isArchived isDisabled pushedAt defaultBranchRef { "
      "target { ... on Commit { committedDate } } } }";
  EXPECT_EQ(ReposQuery(repos),
            "query { r0: repository(owner: \"acme\", name: \"tool\")" + fields +
                " r1: repository(owner: \"o\\\"x\", name: \"n\\\\y\")" +
                fields + " }");

  // The body is JSON whose one member is the query.
  json::JsonValue body;
  ASSERT_EQ(json::ReadJson(ReposRequestBody(repos), 8, &body),
            json::JsonError::kNone);
  // These checks are ASSERTs because the lines after them dereference the pointers.
  ASSERT_NE(body.AsObject(), nullptr);
  ASSERT_EQ(body.AsObject()->size(), 1u);
  const json::JsonValue* query = json::FindMember(*body.AsObject(), "query");
  ASSERT_NE(query, nullptr);
  // Decoding the JSON must give back the exact query: the GraphQL escapes are escaped once more
  // for JSON, and both layers have to survive.
  EXPECT_EQ(*query->AsString(), ReposQuery(repos));
}

RepoAnswer Found(std::string name, bool archived, bool disabled,
                 std::string pushed, std::string committed) {
  RepoAnswer answer;
  answer.state = State::kFound;
  answer.name_with_owner = std::move(name);
  answer.archived = archived;
  answer.disabled = disabled;
  answer.pushed_at = std::move(pushed);
  answer.committed_date = std::move(committed);
  return answer;
}

RepoAnswer Gone() {
  RepoAnswer answer;
  answer.state = State::kGone;
  return answer;
}

// The state is left as RepoAnswer sets it by default, which the tests rely on to mean kUnknown.
RepoAnswer Unknown(std::string reason) {
  RepoAnswer answer;
  answer.reason = std::move(reason);
  return answer;
}

// A null alias is gone only when a NOT_FOUND error names it, as for r1. The first element of an
// error's path picks the alias, so the path r3, x still belongs to r3. r4 fails because isArchived
// is a string. The null dates of r2 and the missing committedDate of r5 read as empty strings and
// do not spoil the answer.
TEST(ReadReposAnswerTest, EachAliasItsOwnAnswer) {
  const std::string body = R"({"data": {
    "r0": {"nameWithOwner": "acme/tool", "isArchived": false,
           "isDisabled": false, "pushedAt": "2024-01-02T03:04:05Z",
           "defaultBranchRef": {"target": {"committedDate": "2023-12-31T00:00:00Z"}}},
    "r1": null,
    "r2": {"nameWithOwner": "new/name", "isArchived": true, "isDisabled": true,
           "pushedAt": null, "defaultBranchRef": null},
    "r3": null,
    "r4": {"nameWithOwner": "a/b", "isArchived": "no", "isDisabled": false},
    "r5": {"nameWithOwner": "tag/target", "isArchived": false,
           "isDisabled": false, "pushedAt": "2020-01-01T00:00:00Z",
           "defaultBranchRef": {"target": {}}},
    "r7": null},
   "errors": [
    {"type": "NOT_FOUND", "path": ["r1"], "message": "Could not resolve"},
    {"type": "FORBIDDEN", "path": ["r3", "x"], "message": "no"},
    {"path": ["r7"], "message": "went wrong"}]})";
  std::vector<RepoAnswer> answers;
  // The count of 8 covers r0 to r7, so r6, which the body leaves out, still gets an answer of its
  // own.
  ASSERT_TRUE(ReadReposAnswer(body, 8, &answers).ok());
  std::vector<RepoAnswer> expected = {
      Found("acme/tool", false, false, "2024-01-02T03:04:05Z",
            "2023-12-31T00:00:00Z"),
      Gone(),
      Found("new/name", true, true, "", ""),
      Unknown("API error FORBIDDEN"),
      Unknown("malformed answer"),
      Found("tag/target", false, false, "2020-01-01T00:00:00Z", ""),
      Unknown("malformed answer"),  // r6: no data and no error
      Unknown("API error: \"went wrong\""),
  };
  EXPECT_EQ(answers, expected);
}

// With no data object at all the call fails, even if an error names one alias: NOT_FOUND for r0
// does not make r0 gone here. The reason comes from the error's type, or from its quoted message
// when there is no type.
TEST(ReadReposAnswerTest, AnAnswerWithoutDataFailsWhole) {
  const struct {
    std::string body;
    std::string reason;
  } kCases[] = {
      {"{not json", "malformed answer"},
      {"[]", "malformed answer"},
      {"{}", "malformed answer"},
      {"{\"data\": []}", "malformed answer"},
      {"{\"data\": null, \"errors\": [{\"type\": \"RATE_LIMITED\", "
       "\"message\": \"API rate limit exceeded\"}]}",
       "API error RATE_LIMITED"},
      {"{\"errors\": [{\"message\": \"Parse error on \\\"}\\\"\", "
       "\"locations\": []}]}",
       "API error: \"Parse error on \\\"}\\\"\""},
      {"{\"errors\": [{\"path\": [\"r0\"], \"type\": \"NOT_FOUND\"}]}",
       "API error NOT_FOUND"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.body);
    std::vector<RepoAnswer> answers;
    base::Status read = ReadReposAnswer(c.body, 2, &answers);
    EXPECT_FALSE(read.ok());
    EXPECT_EQ(read.message(), c.reason);
    // Only the RATE_LIMITED case may carry the kRateLimited code; ReposCheck stops asking a host
    // on that code, so another failure must not set it.
    EXPECT_EQ(read.code<ReposAnswerFault>() == ReposAnswerFault::kRateLimited,
              c.reason == "API error RATE_LIMITED");
    // Even on failure there is one answer for each of the two aliases asked about.
    EXPECT_EQ(answers.size(), 2u);
  }
}

// An error without a path speaks for every alias without data.
TEST(ReadReposAnswerTest, AGeneralErrorStandsForTheAliasesWithoutData) {
  std::vector<RepoAnswer> answers;
  ASSERT_TRUE(ReadReposAnswer(
                  R"({"data": {"r0": null, "r1": {"nameWithOwner": "a/b",
                      "isArchived": false, "isDisabled": false}},
                      "errors": [{"type": "TIMEOUT"}]})",
                  2, &answers)
                  .ok());
  // r0 has no data and takes the general error, while r1 keeps its data although the same error
  // stands beside it. The dates r1 leaves out read as empty.
  EXPECT_EQ(answers[0], Unknown("API error TIMEOUT"));
  EXPECT_EQ(answers[1], Found("a/b", false, false, "", ""));
}

// What the API says goes into messages and links: a name only in the form
// OWNER/NAME, and an error type that is no plain word quoted.
TEST(ReadReposAnswerTest, OnlyPlainNamesAndTypesAreTakenAsTheyStand) {
  const struct {
    std::string name_with_owner;  // a JSON string's contents
    bool taken;
  } kNames[] = {
      {"Acme-1/tool_2.x", true},
      {"a/b", true},
      {"acme/.github", true},
      {"acme", false},
      {"acme/", false},
      {"/tool", false},
      {"acme/tool/x", false},
      {"acme/..", false},
      {"acme/tool\\n::error file=README.md::injected", false},
      {"acme/tool\\r", false},
      {"acme/tool\\u001b[31m", false},
      {"acme/tool\\u0085", false},
      {"acme/tool\\u2028", false},
      {"acme/t ool", false},
      {"acme/caf\\u00e9", false},
  };
  for (const auto& c : kNames) {
    SCOPED_TRACE(c.name_with_owner);
    std::vector<RepoAnswer> answers;
    ASSERT_TRUE(ReadReposAnswer(R"({"data": {"r0": {"nameWithOwner": ")" +
                                    c.name_with_owner +
                                    R"(", "isArchived": false,
                                    "isDisabled": false}}})",
                                1, &answers)
                    .ok());
    // A refused name spoils only its own alias: the call as a whole still succeeds.
    EXPECT_EQ(answers[0].state, c.taken ? State::kFound : State::kUnknown);
    if (!c.taken) {
      EXPECT_EQ(answers[0].reason, "malformed answer");
    }
  }

  // A type outside the plain form is still reported, but quoted and with its control and line
  // separator characters escaped, so the reason stays on one line.
  const struct {
    std::string type;  // a JSON string's contents
    std::string reason;
  } kTypes[] = {
      {"FORBIDDEN", "API error FORBIDDEN"},
      {"x\\n::error ::injected", "API error \"x\\n::error ::injected\""},
      {"\\u001b]8;;", "API error \"\\x1b]8;;\""},
      {"A\\u2029B", "API error \"A\\u2029B\""},
  };
  for (const auto& c : kTypes) {
    SCOPED_TRACE(c.type);
    std::vector<RepoAnswer> answers;
    ASSERT_TRUE(
        ReadReposAnswer(R"({"data": {"r0": null}, "errors": [{"type": ")" +
                            c.type + R"(", "path": ["r0"]}]})",
                        1, &answers)
            .ok());
    EXPECT_EQ(answers[0], Unknown(c.reason));
  }
}

// Fractions of a second are dropped and offsets are taken off: 02:00 at +02:00 and 23:00 the day
// before at -01:00 are both midnight UTC. A missing zone, a space for the T, month 13, a point
// without digits and trailing text give no time at all.
TEST(ParseApiTimeTest, ReadsTheApiForms) {
  const struct {
    const char* text;
    std::optional<std::time_t> time;
  } kCases[] = {
      {"2026-01-01T00:00:00Z", kNewYear},
      {"2025-12-31T23:59:59Z", kNewYear - 1},
      {"2026-01-01T00:00:00.123Z", kNewYear},
      {"2026-01-01T02:00:00+02:00", kNewYear},
      {"2025-12-31T23:00:00-01:00", kNewYear},
      {"2026-01-01 00:00:00Z", std::nullopt},
      {"2026-01-01T00:00:00", std::nullopt},
      {"2026-13-01T00:00:00Z", std::nullopt},
      {"2026-01-01T00:00:00Zx", std::nullopt},
      {"2026-01-01T00:00:00.Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseApiTime(c.text), c.time);
  }
}

}  // namespace
}  // namespace vet
