#include "store/store.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <initializer_list>
#include <new>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "catalog/catalogue.h"
#include "tests/support/test_support.h"

namespace store {

using base::Status;

namespace {

using test_support::ModeOf;
using test_support::ReadFile;
using test_support::RunAsNobody;
using test_support::ScratchDir;
using test_support::WriteFile;

const char kOneEntry[] =
    "{\n"
    " \"name\": {\n"
    "  \"Type\": \"type\",\n"
    "  \"Data\": \"| row \\u0026 more |\",\n"
    "  \"Method\": \"XSS\"\n"
    " }\n"
    "}";

class StoreTest : public ::testing::Test {
 protected:
  Status Store(const std::string& name = "name") {
    out_.str("");
    return WriteJson("type", name, "XSS", "| row & more |", out_, path_);
  }
  std::string Opened() const { return "Successfully Opened " + path_ + "\n"; }

  ScratchDir dir_;
  std::string path_ = dir_ / "data.json";
  std::ostringstream out_;
};

TEST_F(StoreTest, StartsAnEmptyCatalogueWhenThereIsNone) {
  Status status = Store();
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(out_.str(), "open " + path_ + ": no such file or directory\n");
  EXPECT_EQ(ReadFile(path_), kOneEntry);
  mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(ModeOf(path_), 0644u & ~mask);

  for (const char* blank : {"", " \r\n\t\n", "{}"}) {
    SCOPED_TRACE(std::string("content: ") + blank);
    WriteFile(path_, blank);
    status = Store();
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(out_.str(), Opened());
    EXPECT_EQ(ReadFile(path_), kOneEntry);
  }
  EXPECT_EQ(dir_.Names(), std::set<std::string>{"data.json"});
}

TEST_F(StoreTest, KeepsOtherEntriesAndItsOwnModeAndLink) {
  ASSERT_EQ(::mkdir((dir_ / "real").c_str(), 0755), 0);
  WriteFile(
      dir_ / "real/cat.json",
      "{\"name\": \"old shape\",\r\n\t\"hand\": [1.0, {\"k\": \"<b>\"}]}\r\n",
      0600);
  ASSERT_EQ(::symlink("real/cat.json", path_.c_str()), 0);
  ASSERT_TRUE(Store().ok());
  EXPECT_EQ(out_.str(), Opened());
  struct stat st;
  ASSERT_EQ(::lstat(path_.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ModeOf(dir_ / "real/cat.json"), 0600u);
  EXPECT_EQ(ReadFile(path_),
            "{\n"
            " \"hand\": [\n"
            "  1,\n"
            "  {\n"
            "   \"k\": \"\\u003cb\\u003e\"\n"
            "  }\n"
            " ],\n" +
                std::string(kOneEntry).substr(2));
  EXPECT_EQ(ScratchDir::ListDir(dir_ / "real"),
            std::set<std::string>{"cat.json"});
}

TEST_F(StoreTest, RefusesContentThatIsNoCatalogue) {
  const std::pair<std::string, std::string> cases[] = {
      {"not json", ":1:2: invalid literal"},
      {"{\"a\": {\"Type\": \"", ":1:17: unterminated string"},
      {"\xEF\xBB\xBF{}", ":1:1: a byte-order mark is not allowed"},
      {"{\n \"a\": 1,\n}", ":3:1: expected a member name after \",\""},
      {"null", ": the top level is not an object"},
      {"[{\"a\": 1}]", ": the top level is not an object"},
      {std::string(100000, '['), ":1:1001: nested deeper than 1000 levels"},
  };
  for (const auto& [content, problem] : cases) {
    SCOPED_TRACE("content: " + content.substr(0, 30));
    WriteFile(path_, content);
    Status status = Store();
    EXPECT_EQ(status.message(), path_ + problem);
    EXPECT_EQ(CheckStorable(path_).message(), path_ + problem);
    EXPECT_EQ(out_.str(), Opened());
    EXPECT_EQ(ReadFile(path_), content);
  }
  EXPECT_EQ(dir_.Names(), std::set<std::string>{"data.json"});
}

TEST_F(StoreTest, RefusesADirectory) {
  ASSERT_EQ(::mkdir(path_.c_str(), 0755), 0);
  EXPECT_EQ(Store().message(), "read " + path_ + ": is a directory");
  EXPECT_EQ(out_.str(), Opened());
  EXPECT_EQ(CheckStorable(path_).message(),
            "read " + path_ + ": is a directory");
}

TEST_F(StoreTest, ChecksWithoutPrintingOrWriting) {
  EXPECT_TRUE(CheckStorable(path_).ok());
  EXPECT_EQ(dir_.Names(), std::set<std::string>{});
  for (const char* content : {"", "\n", "{}", kOneEntry}) {
    SCOPED_TRACE(content);
    WriteFile(path_, content);
    EXPECT_TRUE(CheckStorable(path_).ok());
    EXPECT_EQ(ReadFile(path_), content);
  }
  EXPECT_EQ(
      CheckStorable(dir_ / "missing/data.json").message(),
      "write " + (dir_ / "missing/data.json") + ": no such file or directory");
}

TEST_F(StoreTest, RemovesAnEntryTheWayItStoresOne) {
  ASSERT_TRUE(Store("a").ok());
  ASSERT_TRUE(Store("name").ok());
  json::JsonValue removed;
  Status status = RemoveEntry("a", path_, &removed);
  ASSERT_TRUE(status.ok()) << status.message();
  // The entry left was read back, so its members are in name order.
  EXPECT_EQ(ReadFile(path_),
            "{\n \"name\": {\n  \"Data\": \"| row \\u0026 more |\",\n  "
            "\"Method\": \"XSS\",\n  \"Type\": \"type\"\n }\n}");
  EXPECT_EQ(*json::FindMember(*removed.AsObject(), "Method"),
            json::JsonValue("XSS"));
  ASSERT_TRUE(RemoveEntry("name", path_).ok());
  EXPECT_EQ(ReadFile(path_), "{}");
  EXPECT_EQ(dir_.Names(), std::set<std::string>{"data.json"});

  // No such entry, whatever the file: nothing written, and a missing file
  // stays missing.
  for (const char* content :
       std::initializer_list<const char*>{"{}", "", "{\"b\": 1}", nullptr}) {
    SCOPED_TRACE(content ? content : "no file");
    if (content) {
      WriteFile(path_, content);
    } else {
      ::unlink(path_.c_str());
    }
    EXPECT_EQ(RemoveEntry("a\"b", path_).message(),
              "no entry \"a\\\"b\" in " + path_);
    if (content) {
      EXPECT_EQ(ReadFile(path_), content);
    } else {
      EXPECT_EQ(dir_.Names(), std::set<std::string>{});
    }
  }
  // Refused as a store refuses.
  for (const char* content : {"null", "{\"a\": 1,}"}) {
    WriteFile(path_, content);
    EXPECT_EQ(RemoveEntry("a", path_).message(), Store("a").message());
    EXPECT_EQ(ReadFile(path_), content);
  }
  ASSERT_EQ(::unlink(path_.c_str()), 0);
  ASSERT_EQ(::mkdir(path_.c_str(), 0755), 0);
  EXPECT_EQ(RemoveEntry("a", path_).message(),
            "read " + path_ + ": is a directory");
}

TEST_F(StoreTest, AddsManyEntriesInOneWriteAndReplacesNone) {
  ASSERT_TRUE(Store("m").ok());
  std::vector<std::string> left_out;
  size_t seen = 0;
  Status status = AddEntries(
      [&](const json::JsonObject& current, std::vector<NewEntry>* added) {
        seen = current.size();
        added->push_back({"z", {"T", "| z |", "M"}});
        added->push_back({"m", {"T", "| m again |", "M"}});
        added->push_back({"a", {"T", "| a |", "M"}});
        added->push_back({"z", {"T", "| z again |", "M"}});
        return Status::Ok();
      },
      path_, &left_out);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_EQ(seen, 1u);
  EXPECT_EQ(left_out, (std::vector<std::string>{"m", "z"}));
  // The entry read back in name order, the new ones in field order, as a
  // store of each writes it.
  EXPECT_EQ(ReadFile(path_),
            "{\n \"a\": {\n  \"Type\": \"T\",\n  \"Data\": \"| a |\",\n  "
            "\"Method\": \"M\"\n },\n \"m\": {\n  \"Data\": \"| row \\u0026 "
            "more |\",\n  \"Method\": \"XSS\",\n  \"Type\": \"type\"\n },\n "
            "\"z\": {\n  \"Type\": \"T\",\n  \"Data\": \"| z |\",\n  "
            "\"Method\": \"M\"\n }\n}");

  // A failed choice and a file that is no catalogue: nothing written.
  std::string stored = ReadFile(path_);
  auto fail = [](const json::JsonObject&, std::vector<NewEntry>* added) {
    added->push_back({"b", {"T", "| b |", "M"}});
    return Status::Error("no");
  };
  EXPECT_EQ(AddEntries(fail, path_).message(), "no");
  EXPECT_EQ(ReadFile(path_), stored);
  WriteFile(path_, "{\"a\": 1,}");
  EXPECT_EQ(AddEntries(fail, path_).message(), Store("a").message());
  EXPECT_EQ(ReadFile(path_), "{\"a\": 1,}");
}

TEST_F(StoreTest, AddsEntriesMadeAsTheyAreWrittenAsEncodingWrites) {
  // Stored entries in another layout than the writer's, among which the new
  // ones fall, and more text than one write takes.
  WriteFile(path_,
            "{\"b0\":{\"Data\":\"| b |\",\"Method\":\"M\",\"Type\":"
            "\"T\"},\"k\":[1,2.50,\"\\u00e9\"], \"zz\": null}");
  catalog::CatalogueTable expected =
      catalog::ToCatalogueTable(*catalog::DecodeCatalogue(ReadFile(path_)));
  std::vector<std::string> names;
  for (int i = 0; i < 3000; ++i) {
    names.push_back((i % 2 ? "a" : "m") + std::to_string(i));
  }
  names.push_back("k");         // stored already
  names.push_back("m0");        // given twice
  names.push_back("\xC3\xA9");  // after every ASCII name
  auto record = [&names](size_t index) {
    return catalog::Tools{"T", "| " + names[index] + " | row |", "M"};
  };
  for (size_t i = 0; i < names.size(); ++i) {
    if (i < 3000 || i == names.size() - 1) {
      catalog::SetEntry(&expected, names[i], record(i));
    }
  }
  std::vector<size_t> made;
  std::vector<std::string> left_out;
  Status status = AddEntriesAsWritten(
      [&](const json::JsonObject& current, EntryMaker* added) {
        EXPECT_EQ(current.size(), 3u);
        added->count = names.size();
        added->name = [&](size_t index) -> std::string_view {
          return names[index];
        };
        added->record = [&](size_t index) {
          made.push_back(index);
          return record(index);
        };
        return Status::Ok();
      },
      path_, &left_out);
  ASSERT_TRUE(status.ok()) << status.message();
  EXPECT_TRUE(ReadFile(path_) == catalog::EncodeCatalogue(expected));
  EXPECT_EQ(left_out, (std::vector<std::string>{"k", "m0"}));
  // Each record taken is made as it is written, those left out never.
  std::sort(made.begin(), made.end());
  made.erase(std::unique(made.begin(), made.end()), made.end());
  EXPECT_EQ(made.size(), 3001u);
  EXPECT_EQ(std::count(made.begin(), made.end(), 3000u), 0);

  // Memory that runs out while a record is made: nothing written.
  std::string stored = ReadFile(path_);
  status = AddEntriesAsWritten(
      [](const json::JsonObject&, EntryMaker* added) {
        added->count = 1;
        added->name = [](size_t) -> std::string_view { return "new"; };
        added->record = [](size_t) -> catalog::Tools {
          throw std::bad_alloc();
        };
        return Status::Ok();
      },
      path_);
  EXPECT_EQ(status.message(), path_ + ": too large for memory");
  EXPECT_TRUE(ReadFile(path_) == stored);

  // No entries at all: the empty catalogue.
  WriteFile(path_, " \n");
  ASSERT_TRUE(AddEntriesAsWritten([](const json::JsonObject&,
                                     EntryMaker*) { return Status::Ok(); },
                                  path_)
                  .ok());
  EXPECT_EQ(ReadFile(path_), "{}");
}

TEST_F(StoreTest, EditsAndRenamesInOneWrite) {
  // What the edit saw, and the record it gives.
  std::vector<std::string> seen;
  EntryEdit edit = [&seen](const json::JsonValue& current,
                           catalog::Tools* record) {
    seen.push_back(*json::FindMember(*current.AsObject(), "Data")->AsString());
    *record = catalog::Tools{"T", "| new |", "M"};
    return Status::Ok();
  };
  const char kEdited[] =
      "{\n \"a\": {\n  \"Type\": \"T\",\n  \"Data\": \"| new |\",\n  "
      "\"Method\": \"M\"\n },\n \"name\": {\n  \"Data\": \"| row \\u0026 "
      "more |\",\n  \"Method\": \"XSS\",\n  \"Type\": \"type\"\n }\n}";
  const char kRenamed[] =
      "{\n \"b\": {\n  \"Type\": \"T\",\n  \"Data\": \"| new |\",\n  "
      "\"Method\": \"M\"\n },\n \"name\": {\n  \"Data\": \"| row \\u0026 "
      "more |\",\n  \"Method\": \"XSS\",\n  \"Type\": \"type\"\n }\n}";
  // The writer's layout, which is copied, and another, which is decoded.
  const std::string kTexts[] = {
      "{\n \"a\": {\n  \"Data\": \"| old |\",\n  \"Method\": \"m\",\n  "
      "\"Type\": \"t\"\n },\n \"name\": {\n  \"Data\": \"| row \\u0026 more "
      "|\",\n  \"Method\": \"XSS\",\n  \"Type\": \"type\"\n }\n}",
      "{\"name\": {\"Type\": \"type\", \"Data\": \"| row & more |\", "
      "\"Method\": \"XSS\"},\r\n\t\"a\": {\"Data\": \"| old |\"}}",
  };
  for (const std::string& text : kTexts) {
    SCOPED_TRACE(text);
    seen.clear();
    WriteFile(path_, text);
    Status status = EditEntry("a", std::nullopt, edit, path_);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(ReadFile(path_), kEdited);
    WriteFile(path_, text);
    status = EditEntry("a", "a", edit, path_);  // the same name: no rename
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(ReadFile(path_), kEdited);
    WriteFile(path_, text);
    status = EditEntry("a", "b", edit, path_);
    ASSERT_TRUE(status.ok()) << status.message();
    EXPECT_EQ(ReadFile(path_), kRenamed);
    EXPECT_EQ(seen, std::vector<std::string>(3, "| old |"));
    EXPECT_EQ(dir_.Names(), std::set<std::string>{"data.json"});
  }
}

TEST_F(StoreTest, RefusesAnEditBeforeMakingItOrWithItsOwnFailure) {
  int made = 0;
  EntryEdit edit = [&made](const json::JsonValue&, catalog::Tools* record) {
    ++made;
    *record = catalog::Tools{};
    return Status::Error("the edit's own words");
  };
  const struct {
    const char* name;
    const char* text;  // nullptr: no file
    std::string entry;
    std::optional<std::string> new_name;
    std::string error;
    int made;
  } kCases[] = {
      {"no file", nullptr, "a", std::nullopt, "no entry \"a\" in " + path_, 0},
      {"blank", " \n", "a", "b", "no entry \"a\" in " + path_, 0},
      {"no such entry", "{\"b\": 1}", "a", "b", "no entry \"a\" in " + path_,
       0},
      {"a name taken", "{\"a\": 1, \"b\\t\": 2}", "a", "b\t",
       "\"b\\t\" already exists", 0},
      {"taken by a later repetition", "{\"a\": 1, \"b\": 2, \"b\": 3}", "a",
       "b", "\"b\" already exists", 0},
      {"no catalogue", "[1]", "a", std::nullopt, "", 0},
      {"the edit fails", "{\"a\": 1}", "a", "b", "the edit's own words", 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    made = 0;
    if (c.text) {
      WriteFile(path_, c.text);
    } else {
      ::unlink(path_.c_str());
    }
    Status status = EditEntry(c.entry, c.new_name, edit, path_);
    EXPECT_FALSE(status.ok());
    // A file that is no catalogue is refused as a store refuses it.
    EXPECT_EQ(status.message(), c.error.empty() ? Store().message() : c.error);
    EXPECT_EQ(made, c.made);
    if (c.text) {
      EXPECT_EQ(ReadFile(path_), c.text);
    } else {
      EXPECT_EQ(dir_.Names(), std::set<std::string>{});
    }
  }
}

TEST_F(StoreTest, TellsWhatTheEntryHeldBeforeTheStoreOrTheCheck) {
  std::optional<json::JsonValue> held = json::JsonValue("unset");
  ASSERT_TRUE(CheckStorable(path_, "name", &held).ok());
  EXPECT_EQ(held, std::nullopt);
  ASSERT_TRUE(WriteJson("t", "name", "m", "| one |", out_, path_, &held).ok());
  EXPECT_EQ(held, std::nullopt);
  const json::JsonValue first(
      json::JsonObject{{"Data", "| one |"}, {"Method", "m"}, {"Type", "t"}});
  ASSERT_TRUE(CheckStorable(path_, "name", &held).ok());
  EXPECT_EQ(held, first);
  ASSERT_TRUE(WriteJson("t", "name", "m", "| two |", out_, path_, &held).ok());
  EXPECT_EQ(held, first);
  ASSERT_TRUE(CheckStorable(path_, "other", &held).ok());
  EXPECT_EQ(held, std::nullopt);
  // Of a name given twice, the last; a broken text is refused as ever.
  WriteFile(path_, "{\"name\": 1, \"name\": [2]}");
  ASSERT_TRUE(CheckStorable(path_, "name", &held).ok());
  EXPECT_EQ(held, json::JsonValue(json::JsonArray{2.0}));
  WriteFile(path_, "{\"name\": 1,");
  EXPECT_EQ(CheckStorable(path_, "name", &held).message(),
            CheckStorable(path_).message());
}

// What a store as nobody printed, returned and what CheckStorable said.
struct NobodyRun {
  std::string printed, message, check;
};

std::optional<NobodyRun> StoreAsNobody(const std::string& path) {
  std::optional<std::string> result = RunAsNobody([&] {
    std::ostringstream out;
    Status status = WriteJson("t", "n", "m", "d", out, path);
    return out.str() + '\0' + status.message() + '\0' +
           CheckStorable(path).message();
  });
  if (!result) return std::nullopt;
  NobodyRun run;
  std::istringstream in(*result);
  std::getline(in, run.printed, '\0');
  std::getline(in, run.message, '\0');
  std::getline(in, run.check, '\0');
  return run;
}

TEST_F(StoreTest, FailsWithoutTouchingAFileThatTheUserMayNotUse) {
  struct Case {
    const char* label;
    mode_t file_mode;  // 0: no file
    mode_t dir_mode;
    std::string printed, message;
  };
  const std::string denied = ": permission denied";
  const Case cases[] = {
      {"unreadable file", 0200, 0777, "open " + path_ + denied + "\n",
       "open " + path_ + denied},
      {"read-only file in a writable directory", 0444, 0777, Opened(),
       "write " + path_ + denied},
      {"writable file in a read-only directory", 0666, 0755, Opened(),
       "write " + path_ + denied},
      {"no file in a read-only directory", 0, 0755,
       "open " + path_ + ": no such file or directory\n",
       "write " + path_ + denied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ::unlink(path_.c_str());
    if (c.file_mode != 0) WriteFile(path_, "{}", c.file_mode);
    ::chmod(dir_.path().c_str(), c.dir_mode);
    std::optional<NobodyRun> run = StoreAsNobody(path_);
    ::chmod(dir_.path().c_str(), 0777);
    if (!run) GTEST_SKIP() << "needs root to act as nobody";
    EXPECT_EQ(run->printed, c.printed);
    EXPECT_EQ(run->message, c.message);
    EXPECT_EQ(run->check, c.message);
    if (c.file_mode != 0) {
      EXPECT_EQ(ReadFile(path_), "{}");
      EXPECT_EQ(dir_.Names(), std::set<std::string>{"data.json"});
    } else {
      EXPECT_EQ(dir_.Names(), std::set<std::string>{});
    }
  }
}

TEST_F(StoreTest, ConcurrentStoresLoseNoEntry) {
  constexpr int kStores = 20;
  // Through links, each store names the file from a directory of its own:
  // the lock must be on the directory of the file that is replaced.
  for (bool through_links : {false, true}) {
    SCOPED_TRACE(through_links ? "links from 20 directories" : "one file");
    ::unlink(path_.c_str());
    std::vector<std::string> paths;
    for (int i = 0; i < kStores; ++i) {
      if (!through_links) {
        paths.push_back(path_);
        continue;
      }
      std::string link_dir = dir_ / ("d" + std::to_string(i));
      ::mkdir(link_dir.c_str(), 0755);
      paths.push_back(link_dir + "/data.json");
      ::unlink(paths.back().c_str());
      ASSERT_EQ(::symlink("../data.json", paths.back().c_str()), 0);
    }
    std::vector<pid_t> children;
    for (int i = 0; i < kStores; ++i) {
      pid_t pid = ::fork();
      if (pid == 0) {
        std::ostringstream out;
        Status status = WriteJson("t", "entry" + std::to_string(i), "m",
                                  std::string(2000, 'x'), out, paths[i]);
        ::_exit(status.ok() ? 0 : 1);
      }
      ASSERT_GT(pid, 0);
      children.push_back(pid);
    }
    for (pid_t pid : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::optional<json::JsonObject> catalogue =
        catalog::DecodeCatalogue(ReadFile(path_));
    ASSERT_TRUE(catalogue);
    EXPECT_EQ(catalogue->size(), static_cast<size_t>(kStores));
    for (int i = 0; i < kStores; ++i) {
      EXPECT_NE(json::FindMember(*catalogue, "entry" + std::to_string(i)),
                nullptr)
          << i;
    }
    struct stat st;
    EXPECT_TRUE(::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode));
  }
  std::set<std::string> names = dir_.Names();
  EXPECT_EQ(std::count_if(names.begin(), names.end(),
                          [](const std::string& n) { return n[0] == '.'; }),
            0);
}

TEST_F(StoreTest, RefusesAStoreThatCannotLockAndWritesNothing) {
  // Writable but not readable for its owner: the rename would work, the
  // lock cannot be taken.
  std::string closed = dir_ / "closed";
  ASSERT_EQ(::mkdir(closed.c_str(), 0700), 0);
  WriteFile(closed + "/data.json", kOneEntry, 0666);
  ASSERT_EQ(::symlink("closed/data.json", path_.c_str()), 0);
  if (::geteuid() == 0) {
    ASSERT_EQ(
        ::chown(closed.c_str(), test_support::kNobody, test_support::kNobody),
        0);
  }
  ASSERT_EQ(::chmod(closed.c_str(), 0300), 0);
  const std::pair<std::string, std::string> cases[] = {
      {closed + "/data.json", "lock " + closed + ": permission denied"},
      {path_, "lock " + closed + ": permission denied"},
  };
  for (const auto& [case_path, message] : cases) {
    SCOPED_TRACE(case_path);
    // clang 14 cannot capture a structured binding in a lambda.
    const std::string& path = case_path;
    auto store = [&path] {
      std::ostringstream out;
      Status status = WriteJson("t", "other", "m", "d", out, path);
      return out.str() + "|" + status.message() + "|" +
             CheckStorable(path).message();
    };
    // Root may read any directory; an ordinary user owns the one made here.
    std::optional<std::string> result = RunAsNobody(store);
    if (!result) result = store();
    EXPECT_EQ(*result, "|" + message + "|" + message);
  }
  ::chmod(closed.c_str(), 0700);
  EXPECT_EQ(ReadFile(closed + "/data.json"), kOneEntry);
  EXPECT_EQ(ScratchDir::ListDir(closed), std::set<std::string>{"data.json"});
}

TEST_F(StoreTest, RemovesWhatKilledStoresLeftEvenWhenItRefuses) {
  ASSERT_EQ(::mkdir((dir_ / "real").c_str(), 0755), 0);
  ASSERT_EQ(::symlink("real/cat.json", path_.c_str()), 0);
  for (const char* content : {"{}", "not json"}) {
    SCOPED_TRACE(content);
    WriteFile(dir_ / "real/cat.json", content);
    WriteFile(dir_ / "real/.cat.json.tmp.k1ll3d", "{\"half\": {");
    WriteFile(dir_ / "real/.cat.json.tmp.XXXXXX", "");
    WriteFile(dir_ / "real/.other.tmp.abcdef", "");
    Store();
    EXPECT_EQ(ScratchDir::ListDir(dir_ / "real"),
              (std::set<std::string>{".other.tmp.abcdef", "cat.json"}));
  }
}

// The entry `name` of the records that Store() writes: in field order as a
// store writes it, or with its members sorted as it reads back.
std::string StoredEntry(const std::string& name, bool read_back) {
  std::string type = "  \"Type\": \"type\"";
  std::string data = "  \"Data\": \"| row \\u0026 more |\"";
  std::string method = "  \"Method\": \"XSS\"";
  std::string members = read_back ? data + ",\n" + method + ",\n" + type
                                  : type + ",\n" + data + ",\n" + method;
  return " \"" + name + "\": {\n" + members + "\n }";
}

TEST_F(StoreTest, AChainOfStoresWritesTheLastEntryInFieldOrderAndSortsTheRest) {
  for (const char* name : {"b", "a", "c", "b"}) {
    Status status = Store(name);
    ASSERT_TRUE(status.ok()) << name << ": " << status.message();
  }
  EXPECT_EQ(ReadFile(path_), "{\n" + StoredEntry("a", true) + ",\n" +
                                 StoredEntry("b", false) + ",\n" +
                                 StoredEntry("c", true) + "\n}");
  EXPECT_EQ(dir_.Names(), std::set<std::string>{"data.json"});
}

TEST_F(StoreTest, RefusesAFileThatIsNotARegularFileWithoutWaiting) {
  ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0666), 0);
  ::alarm(20);  // a blocking open fails the test instead of hanging it
  for (const char* target : {"fifo", "/dev/zero", "/dev/null"}) {
    SCOPED_TRACE(target);
    ::unlink(path_.c_str());
    ASSERT_EQ(::symlink(target, path_.c_str()), 0);
    EXPECT_EQ(CheckStorable(path_).message(), path_ + ": not a regular file");
    EXPECT_EQ(Store().message(), path_ + ": not a regular file");
    EXPECT_EQ(out_.str(), "open " + path_ + ": not a regular file\n");
  }
  ::alarm(0);
  EXPECT_EQ(dir_.Names(), (std::set<std::string>{"data.json", "fifo"}));
}

TEST_F(StoreTest, RefusesAFileLargerThanTheMemory) {
  WriteFile(path_, "");
  if (::truncate(path_.c_str(), off_t{1} << 40) != 0) {
    GTEST_SKIP() << "the file system refuses a sparse file of 1 TiB";
  }
  EXPECT_EQ(CheckStorable(path_).message(), path_ + ": too large for memory");
  EXPECT_EQ(Store().message(), path_ + ": too large for memory");
  EXPECT_EQ(out_.str(), Opened());
  struct stat st;
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, off_t{1} << 40);
  EXPECT_EQ(dir_.Names(), std::set<std::string>{"data.json"});
}

TEST(StoreFullDisk, KeepsTheOldFileWholeAndLeavesNoTemporaryFile) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to mount a small file system";
  ScratchDir dir;
  std::string disk = dir / "disk";
  ASSERT_EQ(::mkdir(disk.c_str(), 0755), 0);
  if (::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  struct Unmount {
    std::string path;
    ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{disk};

  std::string path = disk + "/data.json";
  std::ostringstream out;
  ASSERT_TRUE(WriteJson("t", "first", "m", "row", out, path).ok());
  std::string old = ReadFile(path);
  {
    // Fill what is left of the disk.
    int fd = ::open((disk + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    std::string block(4096, 'f');
    while (::write(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
  }
  out.str("");
  Status status =
      WriteJson("t", "second", "m", std::string(8192, 'r'), out, path);
  EXPECT_EQ(status.message(), "write " + path + ": no space left on device");
  EXPECT_EQ(out.str(), "Successfully Opened " + path + "\n");
  EXPECT_EQ(ReadFile(path), old);
  EXPECT_EQ(ScratchDir::ListDir(disk),
            (std::set<std::string>{"data.json", "filler"}));
}

}  // namespace
}  // namespace store
