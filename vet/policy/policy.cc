/*
 * Turns the JSON text of a policy into a filled Policy, or into a single error. LoadPolicy reads
 * the file and hands its text to ReadPolicy, which runs a PolicyReader over it. The reader lets
 * the JSON scanner drive a TreeSink, which keeps a tree of Nodes up to the first value that does
 * not fit the Shape tables, then walks that tree and writes each accepted value into the Policy.
 * After an error the Policy may be partly filled, so it counts only when the Status is ok.
 * ApplyPolicy comes last and leaves the link options pointing into the Policy.
 */
#include "vet/policy/policy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <set>
#include <span>
#include <system_error>
#include <utility>

#include "base/ascii.h"
#include "base/quote.h"
#include "files/file_util.h"
#include "files/unique_fd.h"
#include "json/json_scanner.h"
#include "list/inside_list.h"
#include "web/proxy.h"

namespace vet {
namespace {

using base::Status;

// Deep enough for every member of a policy and a little more, so that a
// value nested too deep is told as a value of the wrong type.
constexpr int kMaxPolicyDepth = 16;
// The refusals further down spell these limits out as text ("from 0 to 5"), so a changed limit
// needs its message changed too.
constexpr int kMaxRetries = 5;
constexpr int kMaxJobs = 100000;
constexpr double kMaxTimeoutSeconds = 86400;
constexpr int kMaxStaleDays = 36500;
// In hours: 8760 is 365 days of 24 hours. The bound itself is accepted.
constexpr double kMaxAgeHours = 8760;
// Far above any real policy, and small enough that its tree is no burden.
constexpr size_t kMaxPolicyBytes = 1 << 20;

// The refusal of a policy over kMaxPolicyBytes, which is not read.
Status TooLargePolicy(std::string_view file) {
  // There is no line or column here, unlike in the reader's faults, because the text has not been
  // looked at. The "1 MiB" is kMaxPolicyBytes in words.
  return Status::Error(std::string(file) + ": policy: larger than 1 MiB",
                       PolicyFault::kInvalid);
}

// "owner/name" on the code host, two pieces; "host/path..." elsewhere, three
// or more, the first a host name with a "."; none empty.
bool IsRepositoryName(std::string_view repo) {
  // Cuts one piece off the front at each turn. "a/b" gives the pieces "a" and "b", no "." in the
  // first, so 2 is right; "git.example.org/a/b" has a "." in the first and needs its 3. An owner
  // with a "." in the name is therefore taken for a host, and "my.team/tool" is refused with only
  // 2 pieces.
  size_t pieces = 0;
  bool host =
      repo.substr(0, repo.find('/')).find('.') != std::string_view::npos;
  for (;;) {
    size_t slash = repo.find('/');
    // A slash at 0 is a leading or doubled slash. The empty test catches an empty name and also a
    // trailing slash: "a/b/" leaves "" for the third turn.
    if (slash == 0 || repo.empty()) return false;
    ++pieces;
    if (slash == std::string_view::npos) break;
    repo.remove_prefix(slash + 1);
  }
  return host ? pieces >= 3 : pieces == 2;
}

// The token goes only over https, or in the clear to this machine.
bool IsApiAddress(const std::string& value) {
  web::ParsedUrl url;
  // The host is tested apart from the parse, so a URL that parses without one is refused as well.
  if (!web::ParseUrl(value, &url).ok() || url.host.empty()) return false;
  return url.scheme == "https" ||
         (url.scheme == "http" && web::IsLoopbackAddress(url.host));
}

// `rule` is written only on a match, so a caller may read it only after a true result. The
// comparison is exact, case included.
bool ReadRuleName(std::string_view name, RepoRule* rule) {
  for (RepoRule r : kRepoRules) {
    if (RepoRuleName(r) == name) {
      *rule = r;
      return true;
    }
  }
  return false;
}

// A value of the document with the place of its first byte, and of each
// member's name: what the checks below need to say where a fault is.
struct Node {
  // A kLiteral is true, false or null. No Shape below asks for one, so a literal is refused
  // wherever it stands, and null is not a way to leave a member out.
  enum class Kind { kObject, kArray, kString, kNumber, kLiteral };
  Kind kind = Kind::kLiteral;
  size_t offset = 0;
  std::string text;  // a string decoded; a number as written
  struct Member {
    std::string name;
    size_t offset = 0;  // of the name's opening quotation mark
    // Held by pointer so that a node keeps its address when the vector around it grows: the sink's
    // open frames point at nodes while their siblings are still being added.
    std::unique_ptr<Node> value;
  };
  std::vector<Member> members;  // in text order, repeats kept
  std::vector<std::unique_ptr<Node>> elements;
  // Set on an object or array whose text goes on past what was kept: a
  // fault lies within it, and its members after the fault are not here.
  bool truncated = false;
};

// Takes a string's decoded form piece by piece.
struct Decoded {
  std::string text;
  void append(const char* bytes, size_t size) { text.append(bytes, size); }
  // The first two arguments are ignored; only the decoded bytes are kept.
  void put(const char*, size_t, const char* bytes, size_t size) {
    text.append(bytes, size);
  }
};

// The form of a policy document: the kind of value each place takes and
// an object's member names. The one list of the names; the reader below
// checks each value's range and tells each fault in its own words.
struct Shape;
struct ShapeMember {
  std::string_view name;
  // Points at a constant with static storage, so the tables own nothing and live as long as the
  // program.
  const Shape* shape;
};
// `each` decides how an object is read. When it is set, the sink accepts any name and leaves
// repeats to the reader; when it is null, a name must be in `members` and may come once.
struct Shape {
  Node::Kind kind;
  // An object's members; none for an object of free names (`each`).
  std::span<const ShapeMember> members = {};
  // An array's elements, or the values of an object of free names.
  const Shape* each = nullptr;
};

using Kind = Node::Kind;
// The tables are built from the leaves up, since each one takes the address of those it refers to.
// The root comes last.
constexpr Shape kStringShape{Kind::kString};
constexpr Shape kNumberShape{Kind::kNumber};
// Serves both the status tables and the headers of a host: free names, string values. What the
// names and strings may be is checked by the reader alone.
constexpr Shape kStringTableShape{Kind::kObject, {}, &kStringShape};
constexpr ShapeMember kExcludeMembers[] = {{"pattern", &kStringShape},
                                           {"reason", &kStringShape}};
constexpr Shape kExcludeShape{Kind::kObject, kExcludeMembers};
constexpr Shape kExcludesShape{Kind::kArray, {}, &kExcludeShape};
constexpr ShapeMember kHostMembers[] = {{"status", &kStringTableShape},
                                        {"jobs", &kNumberShape},
                                        {"headers", &kStringTableShape}};
constexpr Shape kHostShape{Kind::kObject, kHostMembers};
constexpr Shape kHostsShape{Kind::kObject, {}, &kHostShape};
// A name added to a table is accepted from then on, but it has no effect until the reader looks it
// up with Find.
constexpr ShapeMember kLinksMembers[] = {
    {"exclude", &kExcludesShape}, {"status", &kStringTableShape},
    {"hosts", &kHostsShape},      {"retries", &kNumberShape},
    {"timeout", &kNumberShape},   {"user_agent", &kStringShape}};
constexpr Shape kLinksShape{Kind::kObject, kLinksMembers};
constexpr Shape kRuleNamesShape{Kind::kArray, {}, &kStringShape};
constexpr ShapeMember kAllowMembers[] = {{"repo", &kStringShape},
                                         {"rules", &kRuleNamesShape},
                                         {"reason", &kStringShape}};
constexpr Shape kAllowShape{Kind::kObject, kAllowMembers};
constexpr Shape kAllowsShape{Kind::kArray, {}, &kAllowShape};
constexpr ShapeMember kRepoHostMembers[] = {{"kind", &kStringShape},
                                            {"api", &kStringShape},
                                            {"token_env", &kStringShape}};
constexpr Shape kRepoHostShape{Kind::kObject, kRepoHostMembers};
constexpr Shape kRepoHostsShape{Kind::kObject, {}, &kRepoHostShape};
constexpr ShapeMember kReposMembers[] = {
    {"api", &kStringShape},      {"stale_days", &kNumberShape},
    {"archived", &kStringShape}, {"stale", &kStringShape},
    {"allow", &kAllowsShape},    {"hosts", &kRepoHostsShape}};
constexpr Shape kReposShape{Kind::kObject, kReposMembers};
constexpr ShapeMember kCacheMembers[] = {{"max_age_hours", &kNumberShape}};
constexpr Shape kCacheShape{Kind::kObject, kCacheMembers};
constexpr ShapeMember kRootMembers[] = {
    {"links", &kLinksShape}, {"repos", &kReposShape}, {"cache", &kCacheShape}};
constexpr Shape kRootShape{Kind::kObject, kRootMembers};

// Null means an unknown name. An object of free names has no `members`, so the answer is null for
// all its names, and the reader must not put such an object through Members.
const Shape* MemberShape(const Shape& object, std::string_view name) {
  for (const ShapeMember& member : object.members) {
    if (member.name == name) return member.shape;
  }
  return nullptr;
}

// Builds the tree of Nodes from the scanner's events, checking each value
// against its Shape as it comes. At the first value of the wrong kind, or
// member name that is unknown or repeated, it keeps that value (without
// its content) and nothing after it, so that a fault at the start of a
// large document costs no memory for the rest; the objects and arrays open
// then are marked `truncated`. The reader's checks then find that fault in
// their own words.
class TreeSink : public json::NullJsonSink {
 public:
  // The first value is stored here even when it is of the wrong kind, so after a scan without
  // error there is a root to check.
  std::unique_ptr<Node> root;
  // Once set it stays set, and later events leave the tree as it is. The reader looks at it at the
  // end, so that a cut tree cannot pass for a whole policy.
  bool stopped = false;

  void ObjectBegin(json::JsonToken token, int) {
    Open(Node::Kind::kObject, token.offset);
  }
  void ArrayBegin(json::JsonToken token, int) {
    Open(Node::Kind::kArray, token.offset);
  }
  void ObjectEnd(json::JsonToken, int) { Close(); }
  void ArrayEnd(json::JsonToken, int) { Close(); }

  // Names and strings share one buffer. That works because a name is taken out by Name before its
  // value's string begins, and the buffer is cleared at each start, also after its text was moved
  // away.
  Decoded* NameDecoder(size_t) {
    decoded_.text.clear();
    return &decoded_;
  }
  void Name(const json::JsonStringToken& token) {
    // Stop has emptied open_, so there would be no back() to take below.
    if (stopped) return;
    Node::Member member;
    // A plain string is copied from the document as it stands; only one with escapes was decoded
    // into the buffer.
    member.name =
        token.plain ? std::string(token.body()) : std::move(decoded_.text);
    member.offset = token.offset;
    Frame& top = open_.back();
    const Shape* shape = top.shape->each;
    bool fits = true;
    if (shape == nullptr) {
      shape = MemberShape(*top.shape, member.name);
      // The search for a repeat is linear but short: names here are from the shape's own list and
      // the first repeat ends the keeping. Objects of free names, which may be large, do not come
      // this way.
      fits = shape != nullptr && !Named(*top.node, member.name);
    }
    // Add stores nothing after a stop, so a refused name must get its value here. The reader
    // follows `value` without a null test.
    if (!fits) {
      // A stand-in value: the checks stop at the name.
      member.value = std::make_unique<Node>();
      member.value->offset = token.offset;
    }
    // The refused member goes into the tree before Stop is called, since the reader has to meet it
    // there to tell the fault.
    top.node->members.push_back(std::move(member));
    // One variable is enough although objects nest: a name is followed at once by its value, and
    // the next name sets the shape afresh after an inner object has overwritten it.
    member_shape_ = shape;
    if (!fits) Stop();
  }
  Decoded* StringDecoder(size_t) {
    decoded_.text.clear();
    return &decoded_;
  }
  void String(const json::JsonStringToken& token) {
    // A string in the wrong place gives null here, so its text is not copied into the tree.
    if (Node* node = Add(Node::Kind::kString, token.offset)) {
      node->text =
          token.plain ? std::string(token.body()) : std::move(decoded_.text);
    }
  }
  void Number(json::JsonToken token) {
    if (Node* node = Add(Node::Kind::kNumber, token.offset)) {
      // Kept as written and converted later by NumberOf, so a number too large for a double is
      // told as a fault of its member.
      node->text = std::string(token.raw);
    }
  }
  void Literal(json::JsonLiteral, json::JsonToken token) {
    if (Node* node = Add(Node::Kind::kLiteral, token.offset)) {
      node->text = std::string(token.raw);
    }
  }

 private:
  // An object or array whose end has not come yet. The node belongs to the tree under root; the
  // frame only borrows it.
  struct Frame {
    Node* node;
    const Shape* shape;
  };

  static bool Named(const Node& object, std::string_view name) {
    for (const Node::Member& member : object.members) {
      if (member.name == name) return true;
    }
    return false;
  }

  // The shape of the value that comes next.
  const Shape* Expected() const {
    // With nothing open the value is the document itself. Inside an object the name just read
    // decides, inside an array all elements share one shape.
    if (open_.empty()) return &kRootShape;
    const Frame& top = open_.back();
    return top.node->kind == Node::Kind::kObject ? member_shape_
                                                 : top.shape->each;
  }

  // A new value where the grammar puts it: the root, the value of the member
  // just named, or the next element. Null when nothing more is kept, or
  // when the value is not of its place's kind, which ends the keeping.
  Node* Add(Node::Kind kind, size_t offset) {
    if (stopped) return nullptr;
    const Shape* shape = Expected();
    auto node = std::make_unique<Node>();
    node->kind = kind;
    node->offset = offset;
    Node* added = node.get();
    // The node is put in place before its kind is judged, so that even a wrong value is in the
    // tree with its offset.
    if (open_.empty()) {
      root = std::move(node);
    } else if (open_.back().node->kind == Node::Kind::kObject) {
      open_.back().node->members.back().value = std::move(node);
    } else {
      open_.back().node->elements.push_back(std::move(node));
    }
    // For "retries": "3" a string node without text is stored and the keeping ends. Links later
    // finds that the value is not a number and tells it in the words for retries.
    if (shape == nullptr || shape->kind != kind) {
      Stop();
      return nullptr;
    }
    return added;
  }
  void Open(Node::Kind kind, size_t offset) {
    // The shape is asked for before the frame is pushed; afterwards Expected would answer for what
    // stands inside the new value.
    const Shape* shape = Expected();
    if (Node* node = Add(kind, offset)) open_.push_back({node, shape});
  }
  void Close() {
    // The ends of values that were open at the stop, or came after it, still arrive. open_ is
    // empty by then, and popping it would be undefined.
    if (!stopped) open_.pop_back();
  }
  void Stop() {
    stopped = true;
    // Marks the containers around the fault, from the root inwards. A value of the wrong kind is
    // not among them, as it was never opened.
    for (Frame& frame : open_) frame.node->truncated = true;
    open_.clear();
  }

  // Outermost first, so back() is the container that the next event belongs to.
  std::vector<Frame> open_;
  const Shape* member_shape_ = nullptr;
  Decoded decoded_;
};

// Checks a tree against the document's form and fills the policy; the first
// fault found ends the reading.
class PolicyReader {
 public:
  // Both texts are only viewed, and must outlive the reader. The policy is filled in place as the
  // checks go on.
  PolicyReader(std::string_view text, std::string_view file, Policy* policy)
      : text_(text), file_(file), policy_(policy) {}

  Status Read() {
    TreeSink sink;
    json::JsonErrorPlace place;
    // A fault of the scan itself, such as bad syntax, is told before any fault of form, because
    // the tree is checked only after the scan has succeeded.
    if (json::ScanJson(text_, kMaxPolicyDepth, &sink, &place) !=
        json::JsonError::kNone) {
      return Fault(place.offset,
                   json::JsonFaultText(place.fault, kMaxPolicyDepth));
    }
    const Node& root = *sink.root;
    // The root has no name to be placed by, so its own offset is used, and an empty path leaves
    // the prefix out of the message.
    if (!ExpectObject(root, root.offset, "")) return fault_;
    if (!Members(root, "", kRootShape)) return fault_;
    // The parts are read in this fixed order, not in that of the text. With a bad cache age at the
    // top and a bad retry count below it, the retry count is the fault told.
    if (const Node::Member* links = Find(root, "links")) {
      if (!Links(*links)) return fault_;
    }
    if (const Node::Member* repos = Find(root, "repos")) {
      if (!Repos(*repos)) return fault_;
    }
    if (const Node::Member* cache = Find(root, "cache")) {
      if (!Cache(*cache)) return fault_;
    }
    // The sink keeps nothing past a fault, which the checks above find.
    if (sink.stopped) return Fault(root.offset, "expected another value");
    return Status::Ok();
  }

 private:
  using Member = Node::Member;

  // Faults in a member's value are placed at the member's name, which is why the name's offset is
  // passed along. Elements of an array have no name and are placed at their own first byte.
  bool Links(const Member& links) {
    const Node& node = *links.value;
    if (!ExpectObject(node, links.offset, "links")) return false;
    if (!Members(node, "links", kLinksShape)) {
      return false;
    }
    if (const Member* exclude = Find(node, "exclude")) {
      if (!Exclude(*exclude)) return false;
    }
    if (const Member* status = Find(node, "status")) {
      if (!StatusTable(*status, "links.status", &policy_->links.status)) {
        return false;
      }
    }
    if (const Member* hosts = Find(node, "hosts")) {
      if (!Hosts(*hosts)) return false;
    }
    if (const Member* retries = Find(node, "retries")) {
      double value = 0;
      // A whole number may be written as 3, 3.0 or 3e0. After this test the value fits an int
      // exactly, so the cast below loses nothing.
      if (!WholeNumber(*retries->value, 0, kMaxRetries, &value)) {
        return Fail(retries->offset,
                    "links.retries: expected a whole number from 0 to 5");
      }
      policy_->retries = static_cast<int>(value);
    }
    if (const Member* timeout = Find(node, "timeout")) {
      double value = 0;
      // Fractions are fine here: 0.5 passes, 0 does not, and 86400 is the last value that does.
      if (!NumberOf(*timeout->value, &value) || !(value > 0) ||
          value > kMaxTimeoutSeconds) {
        return Fail(timeout->offset,
                    "links.timeout: expected a number of seconds above 0 "
                    "and at most 86400");
      }
      policy_->timeout_seconds = value;
    }
    if (const Member* agent = Find(node, "user_agent")) {
      const Node& value = *agent->value;
      // The control test is the one used for header values, so a line break cannot get into the
      // user agent; a tab can.
      if (value.kind != Node::Kind::kString || value.text.empty() ||
          HasControl(value.text)) {
        return Fail(agent->offset,
                    "links.user_agent: expected a string, not empty and "
                    "without control characters");
      }
      policy_->user_agent = value.text;
    }
    return true;
  }

  bool Repos(const Member& repos) {
    const Node& node = *repos.value;
    ReposSettings& settings = policy_->repos;
    // Members runs before any lookup, so an unknown or repeated name is told ahead of bad values
    // in the same object.
    if (!ExpectObject(node, repos.offset, "repos") ||
        !Members(node, "repos", kReposShape)) {
      return false;
    }
    if (const Member* api = Find(node, "api")) {
      if (api->value->kind != Node::Kind::kString ||
          !IsApiAddress(api->value->text)) {
        return Fail(api->offset,
                    "repos.api: expected an https URL, or http to a loopback "
                    "address");
      }
      settings.api = api->value->text;
    }
    if (const Member* days = Find(node, "stale_days")) {
      double value = 0;
      if (!WholeNumber(*days->value, 1, kMaxStaleDays, &value)) {
        return Fail(days->offset,
                    "repos.stale_days: expected a whole number of days from 1 "
                    "to 36500");
      }
      settings.stale_days = static_cast<int>(value);
    }
    if (const Member* archived = Find(node, "archived")) {
      // "archived" has no "off", unlike "stale" below.
      std::optional<RuleMode> mode =
          Mode(*archived->value,
               {{"error", RuleMode::kError}, {"warn", RuleMode::kWarn}});
      if (!mode) {
        return Fail(archived->offset,
                    "repos.archived: expected \"error\" or \"warn\"");
      }
      settings.archived = *mode;
    }
    if (const Member* stale = Find(node, "stale")) {
      std::optional<RuleMode> mode =
          Mode(*stale->value, {{"warn", RuleMode::kWarn},
                               {"error", RuleMode::kError},
                               {"off", RuleMode::kOff}});
      if (!mode) {
        return Fail(stale->offset,
                    "repos.stale: expected \"warn\", \"error\" or \"off\"");
      }
      settings.stale = *mode;
    }
    if (const Member* allow = Find(node, "allow")) {
      if (allow->value->kind != Node::Kind::kArray) {
        return Fail(allow->offset, "repos.allow: expected an array");
      }
      const auto& elements = allow->value->elements;
      for (size_t i = 0; i < elements.size(); ++i) {
        // The index goes into the path, counted from 0, so that a message can say
        // "repos.allow[2]".
        if (!Allow(*elements[i], "repos.allow[" + std::to_string(i) + "]")) {
          return false;
        }
      }
    }
    if (const Member* hosts = Find(node, "hosts")) {
      if (!RepoHosts(*hosts)) return false;
    }
    return true;
  }

  bool RepoHosts(const Member& hosts) {
    const Node& node = *hosts.value;
    // The names here are hosts, free to choose, so the object does not go through Members. Repeats
    // are found by the set below instead.
    if (!ExpectObject(node, hosts.offset, "repos.hosts")) return false;
    std::set<std::string> seen;
    for (const Member& entry : node.members) {
      std::string path = "repos.hosts." + base::QuoteForMessage(entry.name);
      if (!IsHostName(entry.name)) {
        return Fail(entry.offset,
                    "repos.hosts: " + base::QuoteForMessage(entry.name) +
                        " is not a host name without a port");
      }
      RepoHost host;
      host.host = base::ToLowerAscii(entry.name);
      // Compared in lower case, so "Git.example" after "git.example" is a repeat although the
      // spelling differs. The lower-case form is also the one stored.
      if (!seen.insert(host.host).second) {
        return Fail(entry.offset, "repos.hosts: repeated host " +
                                      base::QuoteForMessage(entry.name));
      }
      const Node& value = *entry.value;
      if (!ExpectObject(value, entry.offset, path) ||
          !Members(value, path, kRepoHostShape)) {
        return false;
      }
      const Member* kind = Find(value, "kind");
      if (kind == nullptr) {
        return Fail(entry.offset, path + ": no member \"kind\"");
      }
      std::optional<row::HostKind> named =
          kind->value->kind == Node::Kind::kString
              ? row::HostKindNamed(kind->value->text)
              : std::nullopt;
      if (!named) {
        // A string that names no kind is quoted back; any other value gets only the list. The list
        // is written out here apart from row::HostKindNamed, so a new kind needs both changed.
        return Fail(
            kind->offset,
            path + ".kind: " +
                (kind->value->kind == Node::Kind::kString
                     ? "unknown kind " +
                           base::QuoteForMessage(kind->value->text) + "; "
                     : std::string()) +
                "expected \"github\", \"gitlab\", \"forgejo\" or "
                "\"gitea\"");
      }
      host.kind = *named;
      if (const Member* api = Find(value, "api")) {
        if (api->value->kind != Node::Kind::kString ||
            !IsApiAddress(api->value->text)) {
          return Fail(api->offset, path +
                                       ".api: expected an https URL, or http "
                                       "to a loopback address");
        }
        host.api = api->value->text;
      }
      // The policy holds the name of a variable, not a token, so a pasted value with a "-" or "."
      // in it is refused by the name test.
      if (const Member* variable = Find(value, "token_env")) {
        if (variable->value->kind != Node::Kind::kString ||
            !IsVariableName(variable->value->text)) {
          return Fail(variable->offset,
                      path +
                          ".token_env: expected the name of an environment "
                          "variable (letters, digits and \"_\", not "
                          "first a digit)");
        }
        host.token_variables.push_back(variable->value->text);
      }
      // Added only after all of its members have passed, so the list holds no half-read host.
      policy_->repos.hosts.push_back(std::move(host));
    }
    return true;
  }

  bool Allow(const Node& node, const std::string& path) {
    if (!ExpectObject(node, node.offset, path) ||
        !Members(node, path, kAllowShape)) {
      return false;
    }
    RepoAllow allow;
    // The place is that of the element's opening brace, turned into line and column now because
    // the text is not kept in the policy.
    allow.place = json::PositionOf(text_, node.offset);
    // In an element cut short by a fault, the member may come after it.
    const Member* repo = Find(node, "repo");
    // In {"reason": 5, "repo": "a/b"} the sink stops at the 5 and "repo" is not in the tree. Going
    // on lets the reason be told as the fault. An entry without a repo is still never stored,
    // since a cut that gets past Members lies in "reason" or "rules", and both are checked below.
    if (repo == nullptr && !node.truncated) {
      return Fail(node.offset, path + ": no member \"repo\"");
    }
    if (repo != nullptr && (repo->value->kind != Node::Kind::kString ||
                            !IsRepositoryName(repo->value->text))) {
      return Fail(repo->offset, path + ".repo: expected \"owner/name\"");
    }
    if (repo != nullptr) allow.repo = repo->value->text;
    if (const Member* reason = Find(node, "reason")) {
      if (reason->value->kind != Node::Kind::kString) {
        return Fail(reason->offset, path + ".reason: expected a string");
      }
      allow.reason = reason->value->text;
    }
    const Member* rules = Find(node, "rules");
    // Leaving "rules" out allows all of them, while an empty array is refused, so the mask is
    // never 0 when the entry is stored.
    if (rules == nullptr) {
      for (RepoRule rule : kRepoRules) {
        // One bit for each rule, by its enum value: a rule of value 2 sets 1 << 2 = 4. The values
        // must stay below the number of bits in an unsigned.
        allow.rules |= 1u << static_cast<unsigned>(rule);
      }
    } else {
      const Node& names = *rules->value;
      if (names.kind != Node::Kind::kArray || names.elements.empty()) {
        return Fail(rules->offset,
                    path + ".rules: expected an array of rule names");
      }
      for (size_t i = 0; i < names.elements.size(); ++i) {
        const Node& name = *names.elements[i];
        // Has no value until ReadRuleName succeeds, and is read only after that.
        RepoRule rule;
        if (name.kind != Node::Kind::kString ||
            !ReadRuleName(name.text, &rule)) {
          return Fail(
              name.offset,
              path + ".rules[" + std::to_string(i) + "]: " +
                  (name.kind == Node::Kind::kString
                       ? "unknown rule " + base::QuoteForMessage(name.text)
                       : std::string("expected a rule name")) +
                  "; expected archived, disabled, gone, moved or "
                  "stale");
        }
        // Naming a rule twice sets the same bit again and does no harm, so repeats are not
        // refused.
        allow.rules |= 1u << static_cast<unsigned>(rule);
      }
    }
    policy_->repos.allow.push_back(std::move(allow));
    return true;
  }

  bool Cache(const Member& cache) {
    const Node& node = *cache.value;
    if (!ExpectObject(node, cache.offset, "cache") ||
        !Members(node, "cache", kCacheShape)) {
      return false;
    }
    if (const Member* age = Find(node, "max_age_hours")) {
      double hours = 0;
      // Unlike the timeout, 0 is accepted here. The test is written as a negation so that only a
      // value known to be at least 0 gets through.
      if (!NumberOf(*age->value, &hours) || !(hours >= 0) ||
          hours > kMaxAgeHours) {
        return Fail(age->offset,
                    "cache.max_age_hours: expected a number of hours from 0 "
                    "to 8760");
      }
      policy_->cache.max_age_hours = hours;
    }
    return true;
  }

  // The mode that a string `node` names among `modes`, or none.
  static std::optional<RuleMode> Mode(
      const Node& node,
      std::initializer_list<std::pair<std::string_view, RuleMode>> modes) {
    if (node.kind != Node::Kind::kString) return std::nullopt;
    for (const auto& [name, mode] : modes) {
      // The match is exact, so "Warn" names no mode.
      if (node.text == name) return mode;
    }
    return std::nullopt;
  }

  bool Exclude(const Member& exclude) {
    const Node& node = *exclude.value;
    if (node.kind != Node::Kind::kArray) {
      return Fail(exclude.offset, "links.exclude: expected an array");
    }
    for (size_t i = 0; i < node.elements.size(); ++i) {
      const Node& element = *node.elements[i];
      std::string path = "links.exclude[" + std::to_string(i) + "]";
      if (!ExpectObject(element, element.offset, path) ||
          !Members(element, path, kExcludeShape)) {
        return false;
      }
      const Member* pattern = Find(element, "pattern");
      const Member* reason = Find(element, "reason");
      // Worked out ahead of the test for the pattern, which needs it: in {"reason": 1, "pattern":
      // "x"} the sink stops at the 1, and the true fault is the reason, not a missing pattern.
      bool bad_reason =
          reason != nullptr && reason->value->kind != Node::Kind::kString;
      // In an element cut short by a fault, the pattern may come after it.
      if (pattern == nullptr && !(element.truncated && bad_reason)) {
        return Fail(element.offset, path + ": no member \"pattern\"");
      }
      if (pattern != nullptr && pattern->value->kind != Node::Kind::kString) {
        return Fail(pattern->offset, path + ".pattern: expected a string");
      }
      if (bad_reason) {
        return Fail(reason->offset, path + ".reason: expected a string");
      }
      ExcludePattern entry;
      // The pattern cannot be null here. A missing one gets past the first test only together with
      // a bad reason, and that has just returned.
      entry.pattern = pattern->value->text;
      entry.place = json::PositionOf(text_, pattern->offset);
      if (reason != nullptr) entry.reason = reason->value->text;
      // The set and the list are filled in step, in text order, and the entry goes into the list
      // only after the set has taken its pattern.
      if (Status added = policy_->exclude_set.Add(entry.pattern); !added.ok()) {
        return Fail(pattern->offset, path + ".pattern: invalid pattern " +
                                         base::QuoteForMessage(entry.pattern) +
                                         ": " + added.message());
      }
      policy_->exclude.push_back(std::move(entry));
    }
    // Compiled once, after the last pattern is in. A failure here concerns the set as a whole, so
    // it is placed at "exclude" and not at one pattern.
    if (Status compiled = policy_->exclude_set.Compile(); !compiled.ok()) {
      return Fail(exclude.offset, "links.exclude: " + compiled.message());
    }
    return true;
  }

  // Used for links.status and for the status table of each host; `path` tells the two apart in
  // messages. The names are free, hence NoRepeats in place of Members.
  bool StatusTable(const Member& member, const std::string& path,
                   web::StatusMeanings* table) {
    const Node& node = *member.value;
    if (!ExpectObject(node, member.offset, path) || !NoRepeats(node, path)) {
      return false;
    }
    for (const Member& entry : node.members) {
      int code = 0;
      bool is_class = false;
      // "403" is stored under 403 in `codes` and "4xx" under 4 in `classes`. The two tables are
      // apart, so a document may give both.
      if (!StatusKey(entry.name, &code, &is_class)) {
        return Fail(entry.offset,
                    path + ": " + base::QuoteForMessage(entry.name) +
                        " is not a status code or class such as \"403\" or "
                        "\"4xx\"");
      }
      const Node& value = *entry.value;
      web::AnswerMeaning meaning;
      if (value.kind == Node::Kind::kString && value.text == "ok") {
        meaning = web::AnswerMeaning::kOk;
      } else if (value.kind == Node::Kind::kString && value.text == "warn") {
        meaning = web::AnswerMeaning::kWarn;
      } else if (value.kind == Node::Kind::kString && value.text == "error") {
        meaning = web::AnswerMeaning::kError;
      } else {
        return Fail(entry.offset,
                    path + "." + base::QuoteForMessage(entry.name) +
                        ": expected \"ok\", \"warn\" or \"error\"");
      }
      (is_class ? table->classes : table->codes)[code] = meaning;
    }
    return true;
  }

  bool Hosts(const Member& hosts) {
    const Node& node = *hosts.value;
    if (!ExpectObject(node, hosts.offset, "links.hosts")) return false;
    for (const Member& entry : node.members) {
      std::string path = "links.hosts." + base::QuoteForMessage(entry.name);
      if (!IsHostName(entry.name)) {
        return Fail(entry.offset,
                    "links.hosts: " + base::QuoteForMessage(entry.name) +
                        " is not a host name without a port");
      }
      // The key is what web::HostName makes of the name, so two spellings with the same result
      // count as a repeat. The entry is created before its members are checked and filled in place
      // through the reference below.
      auto [it, added] =
          policy_->links.hosts.try_emplace(web::HostName(entry.name));
      if (!added) {
        return Fail(entry.offset, "links.hosts: repeated host " +
                                      base::QuoteForMessage(entry.name));
      }
      web::HostPolicy& policy = it->second;
      const Node& value = *entry.value;
      if (!ExpectObject(value, entry.offset, path) ||
          !Members(value, path, kHostShape)) {
        return false;
      }
      if (const Member* status = Find(value, "status")) {
        if (!StatusTable(*status, path + ".status", &policy.status)) {
          return false;
        }
      }
      if (const Member* jobs = Find(value, "jobs")) {
        double number = 0;
        if (!WholeNumber(*jobs->value, 1, kMaxJobs, &number)) {
          return Fail(jobs->offset,
                      path + ".jobs: expected a whole number from 1 to 100000");
        }
        policy.jobs = static_cast<int>(number);
      }
      if (const Member* headers = Find(value, "headers")) {
        if (!Headers(*headers, path + ".headers", &policy)) return false;
      }
    }
    return true;
  }

  bool Headers(const Member& member, const std::string& path,
               web::HostPolicy* policy) {
    const Node& node = *member.value;
    if (!ExpectObject(node, member.offset, path)) return false;
    std::set<std::string> seen;
    for (const Member& entry : node.members) {
      // A field name is checked as a token so that no colon, blank or line break can get into the
      // header line through it.
      if (!IsToken(entry.name)) {
        return Fail(entry.offset, path + ": " +
                                      base::QuoteForMessage(entry.name) +
                                      " is not a header name");
      }
      // HTTP field names do not depend on case, so "X-Key" and "x-key" are one header and the
      // second is refused.
      if (!seen.insert(base::ToLowerAscii(entry.name)).second) {
        return Fail(entry.offset, path + ": repeated header " +
                                      base::QuoteForMessage(entry.name));
      }
      const Node& value = *entry.value;
      // A header's value is not quoted in the message: it may be a secret.
      if (value.kind != Node::Kind::kString || HasControl(value.text)) {
        return Fail(entry.offset,
                    path + "." + base::QuoteForMessage(entry.name) +
                        ": expected a string without control characters");
      }
      // The name keeps the case it was written in, and headers stay in text order. An empty value
      // is accepted.
      policy->headers.emplace_back(entry.name, value.text);
    }
    return true;
  }

  // Fails unless `node` is an object; `offset` is where the fault is told.
  bool ExpectObject(const Node& node, size_t offset, const std::string& path) {
    if (node.kind == Node::Kind::kObject) return true;
    return Fail(offset,
                (path.empty() ? "" : path + ": ") + "expected an object");
  }

  // Fails at the first member of `node` that is not one of `shape`'s, or
  // that repeats an earlier one.
  bool Members(const Node& node, const std::string& path, const Shape& shape) {
    // All names are tested for being known before the repeats are looked for.
    for (const Member& member : node.members) {
      if (MemberShape(shape, member.name) == nullptr) {
        return Fail(member.offset, (path.empty() ? "" : path + ": ") +
                                       "unknown member " +
                                       base::QuoteForMessage(member.name));
      }
    }
    return NoRepeats(node, path);
  }

  bool NoRepeats(const Node& node, const std::string& path) {
    // The views point into the tree, which is not changed while it is checked. Names are compared
    // as decoded, so an escaped spelling of a name repeats the plain one.
    std::set<std::string_view> seen;
    for (const Member& member : node.members) {
      if (!seen.insert(member.name).second) {
        return Fail(member.offset, (path.empty() ? "" : path + ": ") +
                                       "repeated member " +
                                       base::QuoteForMessage(member.name));
      }
    }
    return true;
  }

  // Returns the first match. The callers have run Members on the node before, so it is also the
  // only one. The pointer stays good as long as the tree.
  static const Member* Find(const Node& node, std::string_view name) {
    for (const Member& member : node.members) {
      if (member.name == name) return &member;
    }
    return nullptr;
  }

  static bool NumberOf(const Node& node, double* value) {
    if (node.kind != Node::Kind::kNumber) return false;
    const char* begin = node.text.data();
    const char* end = begin + node.text.size();
    // from_chars does not depend on the locale, so "." is the decimal point everywhere. A number
    // such as 1e999 sets `ec` and is refused; the test of `ptr` makes sure that the whole text was
    // used.
    auto [ptr, ec] = std::from_chars(begin, end, *value);
    return ec == std::errc() && ptr == end && std::isfinite(*value);
  }

  static bool WholeNumber(const Node& node, int low, int high, double* value) {
    // NumberOf must come first, since `value` is set only when it succeeds. 2.5 fails against its
    // floor of 2, and both bounds are allowed.
    return NumberOf(node, value) && *value == std::floor(*value) &&
           *value >= low && *value <= high;
  }

  // "403": a code from 100 to 999; "4xx": the class of a first digit from 1
  // to 9.
  static bool StatusKey(std::string_view key, int* code, bool* is_class) {
    // The outputs are written only on success. "099" is refused for its first digit, and the exact
    // length keeps the indexing below in range.
    if (key.size() != 3 || key[0] < '1' || key[0] > '9') return false;
    // Only a small "x" counts, so "4XX" is refused. For a class the code is its first digit alone.
    if (key[1] == 'x' && key[2] == 'x') {
      *is_class = true;
      *code = key[0] - '0';
      return true;
    }
    if (key[1] < '0' || key[1] > '9' || key[2] < '0' || key[2] > '9') {
      return false;
    }
    *is_class = false;
    *code = (key[0] - '0') * 100 + (key[1] - '0') * 10 + (key[2] - '0');
    return true;
  }

  // A host name without a port, as the keys of links.hosts and repos.hosts
  // are written.
  static bool IsHostName(std::string_view name) {
    // A port, as in "a.example:8080", is refused, and so are names with parts of a URL in them.
    // The tab is listed with the blank because HasControl lets a tab pass.
    std::string_view host, port;
    return !name.empty() && web::SplitHostPort(name, &host, &port) &&
           port.empty() && !host.empty() &&
           name.find_first_of("/?#@ \t") == std::string_view::npos &&
           !HasControl(name);
  }

  // What a shell takes as a variable's name.
  static bool IsVariableName(std::string_view name) {
    // The test for empty guards front(), which needs at least one character.
    if (name.empty() || base::IsAsciiDigit(name.front())) return false;
    for (char c : name) {
      if (!base::IsAsciiAlphanumeric(c) && c != '_') return false;
    }
    return true;
  }

  // A token of HTTP (RFC 9110): what a field name is made of.
  static bool IsToken(std::string_view name) {
    // The loop would accept an empty name, so it is refused here.
    if (name.empty()) return false;
    for (char c : name) {
      if (!base::IsAsciiAlphanumeric(c) &&
          std::string_view("!#$%&'*+-.^_`|~").find(c) ==
              std::string_view::npos) {
        return false;
      }
    }
    return true;
  }

  // Control characters (a tab aside) cannot stand in a header line.
  static bool HasControl(std::string_view text) {
    for (char c : text) {
      // char may be signed, and then a byte of UTF-8 text such as 0xC3 would be negative and count
      // as below 0x20. As unsigned it passes.
      auto byte = static_cast<unsigned char>(c);
      if ((byte < 0x20 && c != '\t') || byte == 0x7F) return true;
    }
    return false;
  }

  // Always false, so that a check can record its fault and leave in one statement. The callers
  // pass the false up to Read, which returns fault_.
  bool Fail(size_t offset, std::string what) {
    fault_ = Fault(offset, std::move(what));
    return false;
  }

  // The tree holds only byte offsets; line and column are counted here, for the one fault that is
  // told. The result reads like "policy.json:3:7: policy: ...".
  Status Fault(size_t offset, std::string what) const {
    json::TextPosition place = json::PositionOf(text_, offset);
    return Status::Error(std::string(file_) + ":" + std::to_string(place.line) +
                             ":" + std::to_string(place.column) +
                             ": policy: " + what,
                         PolicyFault::kInvalid);
  }

  std::string_view text_;
  std::string_view file_;
  Policy* policy_;
  // Meaningful only after a check has returned false.
  Status fault_;
};

}  // namespace

Status ReadPolicy(std::string_view text, std::string_view file,
                  Policy* policy) {
  *policy = Policy();
  // Set after the reset, which would clear it, and before the checks, so a refused policy still
  // carries its file name.
  policy->file = std::string(file);
  // Needed although LoadPolicy looks at the file size first: text can come from elsewhere, and a
  // file can grow between that look and the read.
  if (text.size() > kMaxPolicyBytes) return TooLargePolicy(file);
  return PolicyReader(text, file, policy).Read();
}

// `path` is what gets opened; `shown` is the name used in messages and stored in the policy. With
// a `list_root` the file is opened through list::OpenInsideList instead of directly.
Status LoadPolicy(const std::string& path, std::string_view shown,
                  bool optional, Policy* policy, const std::string& list_root) {
  *policy = Policy();
  files::UniqueFd fd;
  Status opened =
      list_root.empty()
          ? files::OpenForReading(path, &fd, files::OpenKind::kRegularFile)
          : list::OpenInsideList(list_root, path, &fd,
                                 files::OpenKind::kRegularFile);
  if (!opened.ok()) {
    // Only a missing file is excused. The policy then stays at its defaults, with no file name
    // set. Any other failure, such as denied permission, is an error even for an optional policy.
    if (optional && opened.error_number() == ENOENT) return Status::Ok();
    // Errors of opening and reading carry no PolicyFault::kInvalid, unlike refusals of the
    // content, so a caller can tell the two apart.
    return Status::Error(files::FileErrorText("open", shown, opened));
  }
  // A file far too large is refused before it is read.
  struct stat info;
  // A failed fstat is passed over, as ReadPolicy measures the text again. The size is signed, and
  // the cast makes both sides of the comparison unsigned.
  if (::fstat(fd.get(), &info) == 0 &&
      static_cast<uintmax_t>(info.st_size) > kMaxPolicyBytes) {
    return TooLargePolicy(shown);
  }
  std::string text;
  Status read = files::ReadAll(fd.get(), &text);
  // The text is in memory now, so the file need not stay open during the parse.
  fd.reset();
  if (read.ok()) {
    // Running out of memory while the tree or the policy is built ends up here. The policy is
    // reset, which gives back what was filled, and the failure falls through to the read error
    // below. Faults of content return from inside the try.
    try {
      return ReadPolicy(text, shown, policy);
    } catch (const std::bad_alloc&) {
      // The policy's own, not the catalogue's: told as its read.
      *policy = Policy();
      read = files::FileFaultError(files::FileFault::kTooLargeForMemory);
    }
  }
  // Reached by a failed read and by lack of memory; `read` holds the reason in both cases.
  return Status::Error(files::FileErrorText("read", shown, read));
}

// Carries over the link settings only; the repos and cache parts of the policy stay where they
// are.
void ApplyPolicy(const Policy& policy, std::string_view default_user_agent,
                 web::LinkCheckOptions* options) {
  options->policy = policy.links;
  // A policy without retries sets the default again, whatever the options held. A missing timeout
  // is different: the options keep the value they had.
  options->retries = policy.retries.value_or(web::kDefaultLinkRetries);
  if (policy.timeout_seconds)
    options->timeout_seconds = *policy.timeout_seconds;
  options->user_agent =
      policy.user_agent.value_or(std::string(default_user_agent));
  if (policy.exclude_set.size() > 0) {
    // The function keeps a pointer to the policy's own set, not a copy. The policy must outlive
    // the options, and must not be moved or read anew while they are in use.
    const ExcludeSet* patterns = &policy.exclude_set;
    options->excluded = [patterns](std::string_view url) {
      return patterns->Match(url);
    };
  } else {
    // Cleared on purpose, so that options used before do not keep a function that points into an
    // earlier policy.
    options->excluded = nullptr;
  }
}

}  // namespace vet
