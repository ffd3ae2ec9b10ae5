#ifndef WEB_DESCRIPTORS_H_
#define WEB_DESCRIPTORS_H_

#include <cstddef>

namespace web {

// Raises the process's soft limit on open files to its hard limit, so that a
// check of many links has every descriptor the system allows. A failure
// leaves the limit as it was.
void RaiseOpenFileLimit();

// How many more descriptors the process may open now: the soft limit on open
// files less those open (as /proc/self/fd lists them; where it cannot be
// read, the lowest free descriptor stands for the count). Large when there is
// no limit.
size_t DescriptorsLeft();

// Whether opening a descriptor fails now for want of one (EMFILE or ENFILE):
// tried with a socket that is closed again at once.
bool OutOfDescriptors();

}  // namespace web

#endif  // WEB_DESCRIPTORS_H_
