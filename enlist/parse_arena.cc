#include "enlist/parse_arena.h"

#include <gumbo.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace enlist {
namespace {

// How often the allocator looks at the clock, which costs about as much
// as a thousand allocations. Gumbo takes a block for every token and
// node, and does little between two.
constexpr unsigned kCallsPerClockLook = 4096;

}  // namespace

ParseArena::ParseArena(size_t max_bytes, std::chrono::nanoseconds max_time)
    : max_bytes_(max_bytes), deadline_(ThreadCpuTime() + max_time) {}

ParseArena::~ParseArena() {
  while (chunks_ != nullptr) {
    Chunk* next = chunks_->next;
    std::free(chunks_);
    chunks_ = next;
  }
  while (larges_ != nullptr) {
    Large* next = larges_->next;
    std::free(larges_);
    larges_ = next;
  }
}

GumboOutput* ParseArena::Parse(const char* buffer, size_t length) {
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &Allocate;
  options.deallocator = &Deallocate;
  options.userdata = this;
  options.max_errors = 0;
  if (setjmp(escape_) != 0) return nullptr;
  return gumbo_parse_with_options(&options, buffer, length);
}

std::chrono::nanoseconds ParseArena::ThreadCpuTime() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return std::chrono::seconds(now.tv_sec) +
         std::chrono::nanoseconds(now.tv_nsec);
}

void ParseArena::Escape() { std::longjmp(escape_, 1); }

// Inline: it serves most of the allocations.
inline void* ParseArena::AllocateSmall(size_t size) {
  size_t size_class = std::max<size_t>(1, (size + kWord - 1) / kWord);
  if (FreeBlock* block = free_[size_class]) {
    free_[size_class] = block->next;
    return block;
  }
  size_t bytes = kWord + size_class * kWord;
  if (static_cast<size_t>(end_ - next_) < bytes) {
    if (kChunkBytes > max_bytes_ - used_) Escape();
    Chunk* chunk = static_cast<Chunk*>(std::malloc(kChunkBytes));
    if (chunk == nullptr) Escape();
    chunk->next = chunks_;
    chunks_ = chunk;
    used_ += kChunkBytes;
    next_ = reinterpret_cast<char*>(chunk + 1);
    end_ = reinterpret_cast<char*>(chunk) + kChunkBytes;
  }
  uint64_t* word = reinterpret_cast<uint64_t*>(next_);
  *word = size_class;
  next_ += bytes;
  return word + 1;
}

void* ParseArena::Allocate(void* user, size_t size) {
  ParseArena* arena = static_cast<ParseArena*>(user);
  if (++arena->calls_ % kCallsPerClockLook == 0 &&
      ThreadCpuTime() > arena->deadline_) {
    arena->Escape();
  }
  if (size <= kSmallMost) return arena->AllocateSmall(size);
  size_t room = arena->max_bytes_ - arena->used_;
  if (size > room || sizeof(Large) + size > room) arena->Escape();
  Large* large = static_cast<Large*>(std::malloc(sizeof(Large) + size));
  if (large == nullptr) arena->Escape();
  large->previous = nullptr;
  large->next = arena->larges_;
  large->bytes = sizeof(Large) + size;
  large->size_class = 0;
  if (arena->larges_ != nullptr) arena->larges_->previous = large;
  arena->larges_ = large;
  arena->used_ += large->bytes;
  return large + 1;
}

void ParseArena::Deallocate(void* user, void* pointer) {
  if (pointer == nullptr) return;
  ParseArena* arena = static_cast<ParseArena*>(user);
  uint64_t size_class = static_cast<uint64_t*>(pointer)[-1];
  if (size_class != 0) {
    FreeBlock* block = static_cast<FreeBlock*>(pointer);
    block->next = arena->free_[size_class];
    arena->free_[size_class] = block;
    return;
  }
  Large* large = static_cast<Large*>(pointer) - 1;
  if (large->previous != nullptr) {
    large->previous->next = large->next;
  } else {
    arena->larges_ = large->next;
  }
  if (large->next != nullptr) large->next->previous = large->previous;
  arena->used_ -= large->bytes;
  std::free(large);
}

}  // namespace enlist
