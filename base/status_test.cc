#include "base/status.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

namespace base {
namespace {

enum class Fruit { kApple, kPear };
enum class Tool { kHammer, kSaw };

TEST(Status, AskedForByTypeACodeIsOnlyEverItsOwn) {
  Status pear = Status::Error("a pear", Fruit::kPear);
  EXPECT_FALSE(pear.ok());
  EXPECT_EQ(pear.message(), "a pear");
  EXPECT_EQ(pear.code<Fruit>(), Fruit::kPear);
  // The same underlying value in another enumeration is no code of it.
  EXPECT_EQ(pear.code<Tool>(), std::nullopt);
  EXPECT_EQ(pear.error_number(), 0);
  EXPECT_EQ(Status::Error("an apple", Fruit::kApple).code<Fruit>(),
            Fruit::kApple);

  for (const Status& plain : {Status::Ok(), Status::Error("no code"),
                              Status::SystemError("denied", EACCES)}) {
    EXPECT_EQ(plain.code<Fruit>(), std::nullopt) << plain.message();
  }
  Status copied = pear;
  EXPECT_EQ(copied.code<Fruit>(), Fruit::kPear);
}

TEST(Status, ASystemErrorKeepsItsErrno) {
  Status denied = Status::SystemError("open f: permission denied", EACCES);
  EXPECT_FALSE(denied.ok());
  EXPECT_EQ(denied.message(), "open f: permission denied");
  EXPECT_EQ(denied.error_number(), EACCES);
  EXPECT_EQ(Status::Ok().error_number(), 0);
  EXPECT_EQ(Status::Ok().message(), "");
  EXPECT_EQ(Status::Error("plain").error_number(), 0);
}

}  // namespace
}  // namespace base
