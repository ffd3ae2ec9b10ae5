#ifndef ENLIST_PARSE_ARENA_H_
#define ENLIST_PARSE_ARENA_H_

// Internal to the lookup library (and its tests): the title search's pieces.

#include <gumbo.h>

#include <chrono>
#include <csetjmp>
#include <cstddef>
#include <cstdint>

namespace enlist {

// Holds every block that gumbo takes during one parse, so that a parse cut
// short at a limit is freed as well as a whole tree, and a deep tree without
// gumbo's recursive walk. Gumbo is C: the allocator leaves a parse that goes
// past a limit by longjmp back to Parse, skipping only C frames.
//
// Gumbo takes and frees small blocks by the million; they come from chunks,
// by size class, and freed ones wait on a list of their class. Larger ones
// come from malloc, linked so that they can be freed at the end.
class ParseArena {
 public:
  // An arena for parses that hold at most `max_bytes` at once, and that
  // end within `max_time` of CPU time of the calling thread from now.
  ParseArena(size_t max_bytes, std::chrono::nanoseconds max_time);
  ~ParseArena();

  ParseArena(const ParseArena&) = delete;
  ParseArena& operator=(const ParseArena&) = delete;

  // The tree of the `length` bytes at `buffer` by gumbo's default options,
  // but with no error records (each copies the stack of open elements),
  // held in this arena until it is destroyed; nullptr for a parse that
  // goes past the limits or finds no memory.
  GumboOutput* Parse(const char* buffer, size_t length);

 private:
  // Gumbo's structures hold pointers, sizes and enums, which 8-byte
  // alignment serves. Each block follows a word with its size class, 0 for
  // a large block.
  static constexpr size_t kWord = sizeof(uint64_t);
  static constexpr size_t kSmallMost = 1024;
  static constexpr size_t kClasses = kSmallMost / kWord + 1;
  static constexpr size_t kChunkBytes = 64 * 1024;

  struct alignas(std::max_align_t) Chunk {
    Chunk* next;
  };
  struct Large {
    Large* previous;
    Large* next;
    size_t bytes;         // with this header
    uint64_t size_class;  // 0: the word before the block
  };
  struct FreeBlock {
    FreeBlock* next;
  };
  static_assert(sizeof(Large) % alignof(std::max_align_t) == 0 &&
                offsetof(Large, size_class) == sizeof(Large) - kWord);

  static std::chrono::nanoseconds ThreadCpuTime();
  static void* Allocate(void* user, size_t size);
  static void Deallocate(void* user, void* pointer);
  void* AllocateSmall(size_t size);
  [[noreturn]] void Escape();

  size_t used_ = 0;  // chunks and large blocks
  size_t max_bytes_;
  std::chrono::nanoseconds deadline_;
  unsigned calls_ = 0;
  Chunk* chunks_ = nullptr;
  char* next_ = nullptr;  // the free part of the newest chunk
  char* end_ = nullptr;
  FreeBlock* free_[kClasses] = {};
  Large* larges_ = nullptr;
  std::jmp_buf escape_;
};

}  // namespace enlist

#endif  // ENLIST_PARSE_ARENA_H_
