#include "vet/json_places.h"

#include <string>
#include <vector>

#include "catalog/json_scanner.h"

namespace vet {
namespace {

using catalog::JsonValue;

// A name's decoded form, to find its member by.
struct NameOut {
  std::string* name = nullptr;
  void append(const char* bytes, size_t size) { name->append(bytes, size); }
  void put(const char*, size_t, const char* bytes, size_t size) {
    append(bytes, size);
  }
};

// Walks the value tree beside the text: each open container with the value
// that it is in the tree (null for one that the tree does not hold, such as
// an earlier member of a repeated name).
class PlaceSink : public catalog::NullJsonSink {
 public:
  PlaceSink(std::string_view text, const JsonValue& root,
            std::unordered_map<const JsonValue*, catalog::TextPosition>* places)
      : text_(text), root_(root), places_(places) {}

  void ObjectBegin(catalog::JsonToken token, int) { Open(token.offset); }
  void ArrayBegin(catalog::JsonToken token, int) { Open(token.offset); }
  void ObjectEnd(catalog::JsonToken, int) { open_.pop_back(); }
  void ArrayEnd(catalog::JsonToken, int) { open_.pop_back(); }
  void String(const catalog::JsonStringToken& token) { Value(token.offset); }
  void Number(catalog::JsonToken token) { Value(token.offset); }
  void Literal(catalog::JsonLiteral, catalog::JsonToken token) {
    Value(token.offset);
  }

  NameOut* NameDecoder(size_t) {
    decoded_.clear();
    out_.name = &decoded_;
    return &out_;
  }

  void Name(const catalog::JsonStringToken& token) {
    std::string name = token.plain ? std::string(token.body()) : decoded_;
    const JsonValue* object = open_.back().value;
    member_ = nullptr;
    if (object != nullptr && object->AsObject() != nullptr) {
      member_ = catalog::FindMember(*object->AsObject(), name);
    }
    if (member_ != nullptr) (*places_)[member_] = PositionAt(token.offset);
  }

 private:
  struct Frame {
    const JsonValue* value;
    size_t next = 0;  // of an array, the index of its next element
  };

  // A value starts at `offset`: which one it is in the tree.
  const JsonValue* Value(size_t offset) {
    if (open_.empty()) return &root_;
    Frame& parent = open_.back();
    if (parent.value == nullptr) return nullptr;
    if (const catalog::JsonArray* array = parent.value->AsArray()) {
      size_t index = parent.next++;
      if (index >= array->size()) return nullptr;
      const JsonValue* element = &(*array)[index];
      (*places_)[element] = PositionAt(offset);
      return element;
    }
    return member_;
  }

  void Open(size_t offset) { open_.push_back({Value(offset)}); }

  // The places come in text order, so the lines are counted once.
  catalog::TextPosition PositionAt(size_t offset) {
    for (; counted_ < offset; ++counted_) {
      if (text_[counted_] == '\n') {
        ++line_;
        line_start_ = counted_ + 1;
      }
    }
    return catalog::TextPosition{line_, offset - line_start_ + 1};
  }

  std::string_view text_;
  const JsonValue& root_;
  std::unordered_map<const JsonValue*, catalog::TextPosition>* places_;
  std::vector<Frame> open_;
  const JsonValue* member_ = nullptr;
  std::string decoded_;
  NameOut out_;
  size_t counted_ = 0;
  size_t line_ = 1;
  size_t line_start_ = 0;
};

}  // namespace

JsonPlaces::JsonPlaces(std::string_view text, const catalog::JsonValue& root,
                       int max_depth) {
  PlaceSink sink(text, root, &places_);
  catalog::ScanJson(text, max_depth, &sink);
}

catalog::TextPosition JsonPlaces::Of(const catalog::JsonValue& value) const {
  auto found = places_.find(&value);
  return found == places_.end() ? catalog::TextPosition{} : found->second;
}

}  // namespace vet
