#ifndef WEB_GZIP_DECODER_H_
#define WEB_GZIP_DECODER_H_

#include <zlib.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace web {

// Decodes a gzip-encoded response body as it arrives, and tells whether it
// ended where a gzip stream may end. Members that follow one another are one
// body, decoded one after the other. libcurl's own decoding takes a stream
// that stops short for a whole one, so the fetch decodes by itself.
class GzipDecoder {
 public:
  enum class Result {
    kOk,        // all of the input decoded so far
    kCorrupt,   // not gzip, a bad checksum or length, or trailing garbage
    kTooLong,   // the decoded body would pass the limit
    kNoMemory,  // zlib could not get its memory
  };

  // `limit`: the most bytes that may be decoded in all.
  explicit GzipDecoder(size_t limit);
  ~GzipDecoder();
  GzipDecoder(const GzipDecoder&) = delete;
  GzipDecoder& operator=(const GzipDecoder&) = delete;

  // Decodes the next piece of the encoded body and appends what it gives to
  // `*out`. After anything but kOk the decoder takes no more input, and
  // every later call gives the same result. Never throws: a failed
  // allocation gives kNoMemory.
  Result Feed(std::string_view encoded, std::string* out);

  // Whether the input so far ends a stream: at least one member, and the
  // last one complete with its trailer. An empty input ends none, but is no
  // stream either: Finished() is true for it, so that an empty body stays an
  // empty body.
  bool Finished() const;

 private:
  z_stream stream_{};
  bool initialised_ = false;
  size_t limit_;
  size_t decoded_ = 0;
  bool in_member_ = false;  // a member begun and not yet ended
  Result state_ = Result::kOk;
};

}  // namespace web

#endif  // WEB_GZIP_DECODER_H_
