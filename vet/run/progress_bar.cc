/*
 * Keeps one status line on a terminal. Update and UpdateRepos ask Due whether to draw, format into
 * a stack buffer and pass it through Draw to Write. Both share the same clock and drawn_ flag, so
 * a drawing by one also holds back the other for the interval. Finish clears active_, after which
 * Due refuses every call.
 */
#include "vet/run/progress_bar.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace vet {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// Carriage return, then erase to the end of the line.
constexpr char kClear[] = "\r\x1b[K";
constexpr size_t kLineSize = 160;

}  // namespace

ProgressBar::ProgressBar(int fd)
    : fd_(fd), active_(isatty(fd) == 1), start_(Clock::now()) {}

ProgressBar::~ProgressBar() { Finish(); }

bool ProgressBar::Due(long* tenths) {
  if (!active_) return false;
  Clock::time_point now = Clock::now();
  // drawn_ lets the first call through at once. A refused call leaves last_draw_ alone, so
  // frequent calls cannot put off the next drawing.
  if (drawn_ && now - last_draw_ < kRedrawInterval) return false;
  last_draw_ = now;
  drawn_ = true;
  *tenths = std::chrono::duration_cast<std::chrono::milliseconds>(now - start_)
                .count() /
            100;
  return true;
}

void ProgressBar::Draw(const char* line, int length) {
  if (length > 0) {
    // snprintf returns the length the full text needs, not what it stored: for 200, only the 159
    // characters before the terminating null are written.
    Write(line, std::min(static_cast<size_t>(length), kLineSize - 1));
  }
}

void ProgressBar::Update(const web::LinkProgress& progress) {
  long tenths = 0;
  if (!Due(&tenths)) return;
  char line[kLineSize];
  Draw(line, std::snprintf(line, sizeof line,
                           "%slinks: %zu/%zu, %zu dead, "
                           "%ld.%ld s",
                           kClear, progress.done, progress.total, progress.dead,
                           tenths / 10, tenths % 10));
}

void ProgressBar::UpdateRepos(size_t done, size_t total) {
  long tenths = 0;
  if (!Due(&tenths)) return;
  char line[kLineSize];
  Draw(line, std::snprintf(line, sizeof line,
                           "%srepositories: %zu/%zu, "
                           "%ld.%ld s",
                           kClear, done, total, tenths / 10, tenths % 10));
}

void ProgressBar::Finish() {
  if (active_ && drawn_) Write(kClear, sizeof kClear - 1);
  active_ = false;
}

void ProgressBar::Write(const char* text, size_t length) {
  while (length > 0) {
    ssize_t written = write(fd_, text, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    text += written;
    length -= static_cast<size_t>(written);
  }
}

}  // namespace vet
