#ifndef FILES_HUGE_PAGES_H_
#define FILES_HUGE_PAGES_H_

#include <cstddef>

namespace files {

// Asks the system to back the whole 2 MiB pages inside the buffer of `size`
// bytes at `data` with huge pages where it offers them (Linux transparent
// huge pages in "madvise" mode): filling a 20 MB buffer then takes ten page
// faults instead of five thousand, which on some machines is a good part of
// a run. Only pages that the buffer covers whole are advised, so no memory
// beyond it becomes resident. A refusal, or a system without the advice,
// changes nothing.
void AdviseHugePages(void* data, std::size_t size);

}  // namespace files

#endif  // FILES_HUGE_PAGES_H_
