#include "web/link_checker_response.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace web {
namespace {

TEST(ReadHeaderLineTest, KeepsWhatTheVerdictNeedsOfTheFinalResponse) {
  struct Row {
    std::vector<std::string> lines;
    long status;
    bool done;  // the headers ended
    std::string location;
    std::string retry_after;
    long long content_length;
  };
  const std::vector<Row> rows = {
      {{"HTTP/1.1 200 OK\r\n", "Content-Length: 12\r\n", "\r\n"},
       200,
       true,
       "",
       "",
       12},
      {{"HTTP/2 301\r\n", "location: /a\r\n", "LOCATION: /b\r\n", "\r\n"},
       301,
       true,
       "/a",
       "",
       -1},
      // An empty Location does not count; the next one does.
      {{"HTTP/1.1 302 Found\r\n", "Location:   \r\n", "Location: /c \r\n",
        "\r\n"},
       302,
       true,
       "/c",
       "",
       -1},
      {{"HTTP/1.1 100 Continue\r\n", "\r\n", "HTTP/1.1 429 Slow down\r\n",
        "Retry-After: 5\r\n", "\r\n"},
       429,
       true,
       "",
       "5",
       -1},
      // A 1xx response's fields are not the final one's.
      {{"HTTP/1.1 103 Early Hints\r\n", "Location: /early\r\n", "\r\n",
        "HTTP/1.1 200 OK\r\n"},
       200,
       false,
       "",
       "",
       -1},
      // Trailers come after the end and change nothing.
      {{"HTTP/1.1 404 Not Found\r\n", "\r\n", "Location: /late\r\n"},
       404,
       true,
       "",
       "",
       -1},
      {{"HTTP/1.1 200 OK\r\n", "Content-Length: 1e3\r\n", "\r\n"},
       200,
       true,
       "",
       "",
       -1},
  };
  for (const Row& row : rows) {
    LinkResponse response;
    int ends = 0;
    for (const std::string& line : row.lines) {
      ends += ReadHeaderLine(line, &response);
    }
    SCOPED_TRACE(row.lines[0] + row.lines[1]);
    EXPECT_EQ(response.status, row.status);
    EXPECT_EQ(response.headers_done, row.done);
    EXPECT_EQ(ends, row.done ? 1 : 0);
    EXPECT_EQ(response.has_location, !row.location.empty());
    EXPECT_EQ(response.location, row.location);
    EXPECT_EQ(response.has_retry_after, !row.retry_after.empty());
    EXPECT_EQ(response.retry_after, row.retry_after);
    EXPECT_EQ(response.content_length, row.content_length);
  }
}

TEST(ReadHeaderLineTest, ReadsTheQuotaOfTheFinalResponse) {
  LinkResponse response;
  for (const char* line :
       {"HTTP/1.1 100 Continue\r\n", "X-RateLimit-Remaining: 7\r\n", "\r\n",
        "HTTP/1.1 200 OK\r\n", "x-ratelimit-remaining:  0 \r\n",
        "X-RATELIMIT-RESET: 1767225600\r\n", "\r\n"}) {
    ReadHeaderLine(line, &response);
  }
  EXPECT_EQ(response.rate_limit_remaining, 0);
  EXPECT_EQ(response.rate_limit_reset, 1767225600);

  LinkResponse unreadable;
  for (const char* line :
       {"HTTP/1.1 100 Continue\r\n", "X-RateLimit-Remaining: 7\r\n", "\r\n",
        "HTTP/1.1 403 Forbidden\r\n", "X-RateLimit-Remaining: -1\r\n",
        "X-RateLimit-Reset: soon\r\n", "\r\n"}) {
    ReadHeaderLine(line, &unreadable);
  }
  EXPECT_EQ(unreadable.rate_limit_remaining, -1);
  EXPECT_EQ(unreadable.rate_limit_reset, -1);
}

TEST(ReadHeaderLineTest, TellsABotChallenge) {
  struct Row {
    std::vector<std::string> lines;
    bool challenge;
  };
  const std::vector<Row> rows = {
      {{"HTTP/2 403\r\n", "cf-mitigated: challenge\r\n", "\r\n"}, true},
      {{"HTTP/1.1 200 OK\r\n", "CF-Mitigated:  Challenge \r\n", "\r\n"}, true},
      {{"HTTP/1.1 403 Forbidden\r\n", "cf-mitigated: block\r\n", "\r\n"},
       false},
      {{"HTTP/1.1 403 Forbidden\r\n", "\r\n"}, false},
      // An interim response's fields are not the final one's.
      {{"HTTP/1.1 103 Early Hints\r\n", "cf-mitigated: challenge\r\n", "\r\n",
        "HTTP/1.1 200 OK\r\n", "\r\n"},
       false},
  };
  for (const Row& row : rows) {
    LinkResponse response;
    for (const std::string& line : row.lines) ReadHeaderLine(line, &response);
    EXPECT_EQ(response.challenge, row.challenge) << row.lines[1];
  }
}

TEST(RetryDelayTest, ReadsSecondsAndDates) {
  // Sun, 06 Nov 1994 08:49:37 GMT.
  constexpr std::time_t kNow = 784111777;
  struct Row {
    std::string value;
    std::optional<long> delay;
  };
  const std::vector<Row> rows = {
      {"1", 1},
      {" 60 ", 60},
      {"0", 0},
      {"120", 120},
      {"99999999999999999999", 1000000},
      {"Sun, 06 Nov 1994 08:50:07 GMT", 30},
      {"Sunday, 06-Nov-94 08:50:37 GMT", 60},
      {"Sun, 06 Nov 1994 08:00:00 GMT", 0},  // already past
      {"-5", std::nullopt},
      {"soon", std::nullopt},
      {"", std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(RetryDelay(row.value, kNow), row.delay) << row.value;
  }
}

TEST(StatusReasonTest, NamesCommonStatuses) {
  EXPECT_EQ(StatusReason(404), "404 Not Found");
  EXPECT_EQ(StatusReason(503), "503 Service Unavailable");
  EXPECT_EQ(StatusReason(599), "HTTP 599");
}

}  // namespace
}  // namespace web
