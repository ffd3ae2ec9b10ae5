#ifndef VET_RUN_PROGRESS_BAR_H_
#define VET_RUN_PROGRESS_BAR_H_

#include <chrono>

#include "web/link_checker.h"

namespace vet {

// A one-line bar on `fd` (standard error) while links or repositories are
// checked, drawn only when `fd` is a terminal: "links: <done>/<total>,
// <dead> dead, <elapsed>" or "repositories: <done>/<total>, <elapsed>",
// redrawn in place (carriage return, then the line cleared) at most ten
// times a second. Finish() clears the line. Does nothing when `fd` is not a
// terminal; a failed write is ignored.
class ProgressBar {
 public:
  explicit ProgressBar(int fd);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void Update(const web::LinkProgress& progress);
  // The repositories answered or given up, of `total`.
  void UpdateRepos(size_t done, size_t total);
  // Clears the bar; later updates draw nothing. Called by the destructor
  // when not called before.
  void Finish();

 private:
  using Clock = std::chrono::steady_clock;
  // Whether a drawing is due now; the tenths of seconds since the start.
  bool Due(long* tenths);
  void Draw(const char* line, int length);
  void Write(const char* text, size_t length);

  int fd_;
  bool active_;
  bool drawn_ = false;
  Clock::time_point start_;
  Clock::time_point last_draw_;
};

}  // namespace vet

#endif  // VET_RUN_PROGRESS_BAR_H_
