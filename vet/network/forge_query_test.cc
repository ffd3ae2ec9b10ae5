#include "vet/network/forge_query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vet {
namespace {

using State = RepoAnswer::State;
using row::HostKind;

TEST(GitlabProjectsQueryTest, AsksForEveryPathAtOnce) {
  std::vector<std::string> paths = {"g/p", "g/s/\"q\""};
  EXPECT_EQ(GitlabProjectsQuery(paths),
            "query { projects(fullPaths: [\"g/p\", \"g/s/\\\"q\\\"\"], first: "
            "2) { nodes { fullPath archived lastActivityAt } } }");
  EXPECT_EQ(GitlabProjectsRequestBody(std::vector<std::string>{"a/b"}),
            "{\"query\": \"query { projects(fullPaths: [\\\"a/b\\\"], first: "
            "1) { nodes { fullPath archived lastActivityAt } } }\"}");
}

TEST(ReadGitlabProjectsAnswerTest, NodesAreMatchedToPathsWithoutCase) {
  std::vector<std::string> paths = {"G/Sub/P", "g/gone", "g/odd", "x/y"};
  std::vector<RepoAnswer> answers;
  base::Status read = ReadGitlabProjectsAnswer(
      R"({"data": {"projects": {"nodes": [
           {"fullPath": "x/y", "archived": true, "lastActivityAt": null},
           {"fullPath": "g/sub/p", "archived": false,
            "lastActivityAt": "2024-05-01T12:00:00Z", "extra": 1},
           {"fullPath": "g/odd", "archived": "no"},
           {"fullPath": "g/../odd", "archived": false},
           "junk"]}}})",
      paths, &answers);
  ASSERT_TRUE(read.ok()) << read.message();
  ASSERT_EQ(answers.size(), 4u);
  EXPECT_EQ(answers[0].state, State::kFound);
  EXPECT_EQ(answers[0].name_with_owner, "g/sub/p");
  EXPECT_FALSE(answers[0].archived);
  EXPECT_EQ(answers[0].pushed_at, "2024-05-01T12:00:00Z");
  EXPECT_EQ(answers[1].state, State::kUnknown);  // to be asked alone
  EXPECT_EQ(answers[1].reason, "");
  EXPECT_EQ(answers[2].state, State::kUnknown);
  EXPECT_EQ(answers[3].state, State::kFound);
  EXPECT_TRUE(answers[3].archived);
  EXPECT_EQ(answers[3].pushed_at, "");
}

TEST(ReadGitlabProjectsAnswerTest, AnAnswerThatTellsNothingFails) {
  const struct {
    const char* body;
    const char* failure;
  } kCases[] = {
      {"", "malformed answer"},
      {"[]", "malformed answer"},
      {R"({"data": {"projects": null}})", "malformed answer"},
      {R"({"data": {"projects": {"nodes": {}}}})", "malformed answer"},
      {R"({"errors": [{"message": "Field 'fullPaths' doesn't exist"}]})",
       "API error: \"Field 'fullPaths' doesn't exist\""},
      {R"({"data": null, "errors": [{}]})", "API error"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.body);
    std::vector<RepoAnswer> answers;
    base::Status read = ReadGitlabProjectsAnswer(
        c.body, std::vector<std::string>{"a/b"}, &answers);
    EXPECT_EQ(read.message(), c.failure);
    EXPECT_EQ(answers.size(), 1u);
  }
}

TEST(RestPathTest, EachPathIsOnePieceOfTheRequest) {
  EXPECT_EQ(GitlabProjectPath("g/s/p"), "/api/v4/projects/g%2Fs%2Fp");
  EXPECT_EQ(GitlabProjectPath("g/p q?"), "/api/v4/projects/g%2Fp%20q%3F");
  EXPECT_EQ(ForgejoRepositoryPath("o/r.x"), "/api/v1/repos/o/r.x");
  EXPECT_EQ(ForgejoRepositoryPath("o/r#1"), "/api/v1/repos/o/r%231");
}

TEST(ReadRestRepositoryAnswerTest, EachKindReadsItsOwnNames) {
  const struct {
    HostKind kind;
    const char* body;
    bool ok;
    const char* name;
    bool archived;
    const char* active;
  } kCases[] = {
      {HostKind::kGitlab,
       R"({"path_with_namespace": "g/s/p", "archived": true,
           "last_activity_at": "2020-01-02T03:04:05.000Z"})",
       true, "g/s/p", true, "2020-01-02T03:04:05.000Z"},
      {HostKind::kForgejo,
       R"({"full_name": "o/r", "archived": false, "updated_at": null})", true,
       "o/r", false, ""},
      {HostKind::kGitea,
       R"({"full_name": "o/r", "archived": false,
           "updated_at": "2021-06-01T00:00:00+02:00"})",
       true, "o/r", false, "2021-06-01T00:00:00+02:00"},
      // A Forgejo name is OWNER/REPO, never nested.
      {HostKind::kForgejo, R"({"full_name": "o/r/s", "archived": false})",
       false, "", false, ""},
      {HostKind::kGitlab, R"({"full_name": "o/r", "archived": false})", false,
       "", false, ""},
      {HostKind::kGitlab, R"({"path_with_namespace": "g/p"})", false, "", false,
       ""},
      {HostKind::kForgejo, "<html>", false, "", false, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.body);
    RepoAnswer answer;
    base::Status read = ReadRestRepositoryAnswer(c.body, c.kind, &answer);
    EXPECT_EQ(read.ok(), c.ok) << read.message();
    EXPECT_EQ(answer.state, c.ok ? State::kFound : State::kUnknown);
    EXPECT_EQ(answer.name_with_owner, c.name);
    EXPECT_EQ(answer.archived, c.archived);
    EXPECT_EQ(answer.pushed_at, c.active);
  }
}

TEST(MovedRepositoryOfTest, TheLocationNamesTheRepositoryNow) {
  const struct {
    HostKind kind;
    const char* location;
    const char* api;
    const char* moved;  // nullptr: none
  } kCases[] = {
      {HostKind::kGitlab, "https://gitlab.com/api/v4/projects/g%2Fnew",
       "https://gitlab.com", "g/new"},
      {HostKind::kGitlab, "/api/v4/projects/g%2Fs%2Fnew", "https://gitlab.com",
       "g/s/new"},
      {HostKind::kGitlab, "https://h.org/git/api/v4/projects/a%2Fb",
       "https://h.org/git/", "a/b"},
      {HostKind::kGitlab, "https://gitlab.com/g/s/newer/-/tree/x",
       "https://gitlab.com", "g/s/newer"},
      {HostKind::kGitlab, "https://gitlab.com/api/v4/projects/1234",
       "https://gitlab.com", nullptr},
      {HostKind::kForgejo, "/api/v1/repos/neu/name", "https://codeberg.org",
       "neu/name"},
      {HostKind::kForgejo, "https://codeberg.org/api/v1/repos/o/r/extra",
       "https://codeberg.org", "o/r"},
      {HostKind::kGitea, "https://gitea.com/o/r", "https://gitea.com", "o/r"},
      {HostKind::kForgejo, "/api/v1/repos/o", "https://codeberg.org", nullptr},
      {HostKind::kForgejo, "/user/login", "https://codeberg.org", nullptr},
      {HostKind::kForgejo, "/api/v1/repos/o/r%20x", "https://codeberg.org",
       nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.location);
    std::string request = std::string(c.api) + "/api/v4/projects/old";
    std::optional<std::string> moved =
        MovedRepositoryOf(c.location, request, c.api, c.kind);
    if (c.moved == nullptr) {
      EXPECT_FALSE(moved) << *moved;
    } else {
      ASSERT_TRUE(moved);
      EXPECT_EQ(*moved, c.moved);
    }
  }
}

}  // namespace
}  // namespace vet
