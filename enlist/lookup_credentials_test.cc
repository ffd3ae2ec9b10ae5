// The parse messages of a -url value that carries credentials: no password
// and no user name given without a password ever shows. The secrets below
// are made of "q" and "j", letters that no message holds otherwise, so that
// even a piece of one is caught. The messages of the URL split itself, the
// proxy choice and the page fetch are checked in web/credentials_test.cc.
#include <gtest/gtest.h>

#include <string>

#include "enlist/lookup.h"
#include "web/url.h"

namespace enlist {
namespace {

using web::RedactCredentials;

void ExpectNoSecret(const std::string& message) {
  EXPECT_EQ(message.find_first_of("qj"), std::string::npos) << message;
}

// Values that do not parse, with the credentials in every place that cuts
// the authority short, and values that parse with a token as the user name.
const char* const kUrlValues[] = {
    "https://user:qj/jq@github.com/o/r",      // "/" in the password
    "https://user:qj#jq@github.com/o/r",      // "#"
    "https://user:qj?jq@github.com/o/r",      // "?"
    "https://user:qj%zzjq@github.com/o/r",    // a bad escape
    "https://user:qj%4@github.com/o/r",       // a cut escape
    "https://qj%zzjq@github.com/o/r",         // in a token
    "https://us er:qjjq@github.com/o/r",      // a bad user info
    "https://user:qj:jq@git hub.com/o/r",     // a bad host after it
    "https://qj\x01jq@github.com/o/r",        // a control byte
    "://user:qjjq@github.com/o/r",            // no scheme
    "https://user:qjjq@github.com/%zz",       // a fault elsewhere
    "https://user:qj:80x/jq@github.com/o/r",  // a password that reads as a port
};

TEST(CredentialsTest, ParseMessagesHideThem) {
  for (const char* value : kUrlValues) {
    SCOPED_TRACE(value);
    Classification result;
    base::Status status = ClassifyUrl(value, "github.com", &result);
    ASSERT_FALSE(status.ok());
    ExpectNoSecret(status.message());
    ExpectNoSecret(RedactCredentials(value));
  }
  // What is not a credential stays readable.
  Classification result;
  EXPECT_EQ(
      ClassifyUrl("https://user:qjjq@github.com/%zz", "github.com", &result)
          .message(),
      "parse \"https://user:***@github.com/%zz\": invalid URL escape "
      "\"%zz\"");
  EXPECT_EQ(
      ClassifyUrl("https://user:qj/jq@github.com/o/r", "github.com", &result)
          .message(),
      "parse \"https://user:***@github.com/o/r\": invalid port \"***\" "
      "after host");
}

}  // namespace
}  // namespace enlist
