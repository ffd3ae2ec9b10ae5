#include "web/response_head.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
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
    ResponseHead response;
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
  ResponseHead response;
  for (const char* line :
       {"HTTP/1.1 100 Continue\r\n", "X-RateLimit-Remaining: 7\r\n", "\r\n",
        "HTTP/1.1 200 OK\r\n", "x-ratelimit-remaining:  0 \r\n",
        "X-RATELIMIT-RESET: 1767225600\r\n", "\r\n"}) {
    ReadHeaderLine(line, &response);
  }
  EXPECT_EQ(response.rate_limit_remaining, 0);
  EXPECT_EQ(response.rate_limit_reset, 1767225600);

  ResponseHead unreadable;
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
    ResponseHead response;
    for (const std::string& line : row.lines) ReadHeaderLine(line, &response);
    EXPECT_EQ(response.challenge, row.challenge) << row.lines[1];
  }
}

// Feeds `lines` to a fresh head; the number of lines that ended it.
int ReadLines(const std::vector<std::string>& lines, ResponseHead* head) {
  int ends = 0;
  for (const std::string& line : lines) ends += ReadHeaderLine(line, head);
  return ends;
}

TEST(ReadHeaderLineTest, ReadsTheStatusWithItsDigitsCapped) {
  struct Row {
    std::string status_line;
    long status;
    bool final;  // the blank line after it ends the response's headers
  };
  const std::vector<Row> rows = {
      {"HTTP/1.1 200 OK\r\n", 200, true},
      {"HTTP/2 304\r\n", 304, true},
      {"HTTP/1.0 404\n", 404, true},
      {"HTTP/1.1 0000301 Moved\r\n", 301, true},
      {"HTTP/1.1 2000 OK\r\n", 2000, true},
      // No count past four digits: the line cannot overflow it.
      {"HTTP/1.1 99999999999999999999999 Big\r\n", 9999, true},
      {"HTTP/1.1 30100\r\n", 3010, true},
      {"HTTP/1.1 20x\r\n", 20, true},
      {"HTTP/1.1 OK\r\n", 0, true},
      {"HTTP/1.1\r\n", 0, true},
      {"HTTP/1.1  200\r\n", 0, true},  // the digits follow the first blank
      {"HTTP/1.1 100 Continue\r\n", 100, false},
      {"HTTP/1.1 199\r\n", 199, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.status_line);
    ResponseHead head;
    EXPECT_EQ(ReadLines({row.status_line, "\r\n"}, &head), row.final ? 1 : 0);
    EXPECT_EQ(head.status, row.status);
    EXPECT_EQ(head.headers_done, row.final);
  }
}

TEST(ReadHeaderLineTest, ReadsFieldNamesAsSentAndValuesTrimmed) {
  struct Row {
    std::vector<std::string> fields;  // after "HTTP/1.1 301 Moved"
    std::optional<std::string> location;
  };
  const std::vector<Row> rows = {
      {{"Location:/a\r\n"}, "/a"},
      {{"Location: \t/a b\t \r\n"}, "/a b"},
      {{"Location: /a\n"}, "/a"},
      {{"Location: http://h:8080/a\r\n"}, "http://h:8080/a"},
      {{"lOcAtIoN: /a\r\n"}, "/a"},
      // A blank before the colon makes another name.
      {{"Location : /a\r\n"}, std::nullopt},
      {{"Location\t: /a\r\n"}, std::nullopt},
      // A line that begins with a blank continues the field before it.
      {{"X-Note: one\r\n", " Location: /a\r\n"}, std::nullopt},
      {{"X-Note: one\r\n", "\tLocation: /a\r\n"}, std::nullopt},
      {{"Location /a\r\n"}, std::nullopt},  // no colon
      {{"X-Location: /a\r\n", "Location-2: /b\r\n"}, std::nullopt},
      {{": /a\r\n", "Location: /b\r\n"}, "/b"},
      // A line of blanks alone ends the headers.
      {{"  \r\n", "Location: /late\r\n"}, std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.fields.back());
    ResponseHead head;
    std::vector<std::string> lines = {"HTTP/1.1 301 Moved\r\n"};
    lines.insert(lines.end(), row.fields.begin(), row.fields.end());
    lines.push_back("\r\n");
    EXPECT_EQ(ReadLines(lines, &head), 1);
    EXPECT_EQ(head.status, 301);
    EXPECT_EQ(head.has_location, row.location.has_value());
    EXPECT_EQ(head.location, row.location.value_or(""));
  }
}

TEST(ReadHeaderLineTest, TellsAGzipBodyByTheLastContentEncoding) {
  // The Content-Encoding fields of a 200 answer, and whether its body is gzip.
  const std::vector<std::pair<std::vector<std::string>, bool>> rows = {
      {{"Content-Encoding: gzip"}, true},
      {{"content-encoding:  X-GZIP "}, true},
      {{"Content-Encoding: br"}, false},
      {{"Content-Encoding: gzip, br"}, false},
      {{"Content-Encoding: gzip", "Content-Encoding: identity"}, false},
      {{"Content-Encoding: br", "Content-Encoding: gzip"}, true},
      {{"Content-Encoding : gzip"}, false},
  };
  for (const auto& [fields, gzip] : rows) {
    std::vector<std::string> lines = {"HTTP/1.1 200 OK\r\n"};
    for (const std::string& field : fields) lines.push_back(field + "\r\n");
    lines.push_back("\r\n");
    ResponseHead head;
    ReadLines(lines, &head);
    EXPECT_EQ(head.gzip, gzip) << fields.back();
  }
  // Neither an interim response's field nor a trailer counts.
  ResponseHead head;
  ReadLines(
      {"HTTP/1.1 103 Early Hints\r\n", "Content-Encoding: gzip\r\n", "\r\n",
       "HTTP/1.1 200 OK\r\n", "\r\n", "Content-Encoding: gzip\r\n"},
      &head);
  EXPECT_FALSE(head.gzip);
}

TEST(IsRedirectTest, TakesTheFiveRedirects) {
  for (long status : {301, 302, 303, 307, 308}) {
    EXPECT_TRUE(IsRedirect(status)) << status;
  }
  for (long status : {0, 200, 300, 304, 305, 306, 309, 3010, 1301}) {
    EXPECT_FALSE(IsRedirect(status)) << status;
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
