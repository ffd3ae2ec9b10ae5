#include "web/gzip_decoder.h"

#include <algorithm>
#include <limits>

namespace web {
namespace {

// 16 + the largest window: the gzip wrapper and nothing else.
constexpr int kGzipWindowBits = 16 + MAX_WBITS;

}  // namespace

GzipDecoder::GzipDecoder(size_t limit) : limit_(limit) {
  initialised_ = inflateInit2(&stream_, kGzipWindowBits) == Z_OK;
  if (!initialised_) state_ = Result::kNoMemory;
}

GzipDecoder::~GzipDecoder() {
  if (initialised_) inflateEnd(&stream_);
}

GzipDecoder::Result GzipDecoder::Feed(std::string_view encoded,
                                      std::string* out) {
  while (state_ == Result::kOk && !encoded.empty()) {
    size_t slice =
        std::min<size_t>(encoded.size(), std::numeric_limits<uInt>::max());
    stream_.next_in =
        reinterpret_cast<Bytef*>(const_cast<char*>(encoded.data()));
    stream_.avail_in = static_cast<uInt>(slice);
    while (state_ == Result::kOk && stream_.avail_in > 0) {
      in_member_ = true;  // this byte begins a member or goes on with one
      Bytef buffer[64 * 1024];
      stream_.next_out = buffer;
      stream_.avail_out = sizeof buffer;
      int code = inflate(&stream_, Z_NO_FLUSH);
      size_t produced = sizeof buffer - stream_.avail_out;
      if (produced > limit_ - decoded_) {
        state_ = Result::kTooLong;
        break;
      }
      try {
        out->append(reinterpret_cast<const char*>(buffer), produced);
      } catch (...) {
        state_ = Result::kNoMemory;
        break;
      }
      decoded_ += produced;
      if (code == Z_STREAM_END) {
        // Another member may follow; the bytes after it tell.
        in_member_ = false;
        if (inflateReset(&stream_) != Z_OK) state_ = Result::kCorrupt;
      } else if (code == Z_MEM_ERROR) {
        state_ = Result::kNoMemory;
      } else if (code != Z_OK) {
        // A data error, or no progress although input and room are left.
        state_ = Result::kCorrupt;
      }
    }
    encoded.remove_prefix(slice);
  }
  return state_;
}

bool GzipDecoder::Finished() const {
  return state_ == Result::kOk && !in_member_;
}

}  // namespace web
