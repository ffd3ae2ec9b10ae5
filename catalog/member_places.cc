#include "catalog/member_places.h"

#include "catalog/catalogue.h"
#include "catalog/json_scanner.h"

namespace catalog {
namespace {

// Takes a name's decoded form when it is one of the top level, drops it
// otherwise.
struct NameOut {
  std::string* name = nullptr;
  void append(const char* bytes, size_t size) {
    if (name != nullptr) name->append(bytes, size);
  }
  void put(const char*, size_t, const char* bytes, size_t size) {
    append(bytes, size);
  }
};

class MemberPlaceSink : public NullJsonSink {
 public:
  MemberPlaceSink(std::string_view text, std::vector<MemberPlace>* places)
      : text_(text), places_(places) {}

  void ObjectBegin(JsonToken, int depth) { depth_ = depth; }
  void ObjectEnd(JsonToken, int depth) { depth_ = depth - 1; }
  void ArrayBegin(JsonToken, int depth) { depth_ = depth; }
  void ArrayEnd(JsonToken, int depth) { depth_ = depth - 1; }

  NameOut* NameDecoder(size_t) {
    decoded_.clear();
    out_.name = depth_ == 1 ? &decoded_ : nullptr;
    return &out_;
  }

  void Name(const JsonStringToken& name) {
    if (depth_ != 1) return;
    std::string decoded =
        name.plain ? std::string(name.body()) : std::move(decoded_);
    places_->push_back(
        MemberPlace{std::move(decoded), PositionAt(name.offset)});
  }

 private:
  // The places come in text order, so the lines are counted once over the
  // whole text.
  TextPosition PositionAt(size_t offset) {
    for (; counted_ < offset; ++counted_) {
      if (text_[counted_] == '\n') {
        ++line_;
        line_start_ = counted_ + 1;
      }
    }
    return TextPosition{line_, offset - line_start_ + 1};
  }

  std::string_view text_;
  std::vector<MemberPlace>* places_;
  int depth_ = 0;
  std::string decoded_;
  NameOut out_;
  size_t counted_ = 0;
  size_t line_ = 1;
  size_t line_start_ = 0;
};

}  // namespace

std::vector<MemberPlace> TopLevelMemberPlaces(std::string_view text) {
  std::vector<MemberPlace> places;
  MemberPlaceSink sink(text, &places);
  ScanJson(text, kMaxCatalogueDepth, &sink);
  return places;
}

}  // namespace catalog
