#include "web/gzip_decoder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace web {
namespace {

std::string Gzip(const std::string& text) {
  z_stream stream{};
  EXPECT_EQ(deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED,
                         16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY),
            Z_OK);
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string Flipped(std::string text, size_t from_end) {
  text[text.size() - from_end] ^= 0x01;
  return text;
}

using Result = GzipDecoder::Result;

TEST(GzipDecoderTest, TellsAWholeStreamFromOneThatStopsShort) {
  const std::string page = "<title>t: one</title>" + std::string(5000, 'x');
  const std::string member = Gzip(page);
  const struct {
    const char* name;
    std::string encoded;
    Result result;
    bool finished;
    std::string decoded;  // checked for whole streams only
  } kCases[] = {
      {"one member", member, Result::kOk, true, page},
      {"two members", member + Gzip("<p>more</p>"), Result::kOk, true,
       page + "<p>more</p>"},
      {"an empty member", Gzip(""), Result::kOk, true, ""},
      {"nothing at all", "", Result::kOk, true, ""},
      {"cut after the header", member.substr(0, 10), Result::kOk, false, ""},
      {"cut in the data", member.substr(0, member.size() / 2), Result::kOk,
       false, ""},
      {"no trailer", member.substr(0, member.size() - 8), Result::kOk, false,
       ""},
      {"half a trailer", member.substr(0, member.size() - 3), Result::kOk,
       false, ""},
      {"second member cut", member + Gzip("<p>x</p>").substr(0, 12),
       Result::kOk, false, ""},
      {"bad checksum", Flipped(member, 8), Result::kCorrupt, false, ""},
      {"bad length", Flipped(member, 1), Result::kCorrupt, false, ""},
      {"not gzip", "<html><title>plain</title>", Result::kCorrupt, false, ""},
      {"garbage after a member", member + "junk", Result::kCorrupt, false, ""},
  };
  for (const auto& c : kCases) {
    for (size_t piece : {c.encoded.size() + 1, size_t{1}, size_t{7}}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " +
                   std::to_string(piece));
      GzipDecoder decoder(1 << 20);
      std::string out;
      Result result = Result::kOk;
      for (size_t at = 0; at < c.encoded.size(); at += piece) {
        result =
            decoder.Feed(std::string_view(c.encoded).substr(at, piece), &out);
      }
      EXPECT_EQ(result, c.result);
      EXPECT_EQ(decoder.Finished(), c.finished);
      if (c.finished) {
        EXPECT_EQ(out, c.decoded);
      }
    }
  }
}

TEST(GzipDecoderTest, StopsAtTheLimit) {
  const std::string bomb = Gzip(std::string(1 << 20, '\0'));
  ASSERT_LT(bomb.size(), 4096u);
  GzipDecoder decoder(1000);
  std::string out;
  EXPECT_EQ(decoder.Feed(bomb, &out), Result::kTooLong);
  EXPECT_LE(out.size(), 1000u);
  EXPECT_FALSE(decoder.Finished());
  // It takes nothing more once it has failed.
  EXPECT_EQ(decoder.Feed(Gzip("x"), &out), Result::kTooLong);

  GzipDecoder exact(5000);
  out.clear();
  EXPECT_EQ(exact.Feed(Gzip(std::string(5000, 'y')), &out), Result::kOk);
  EXPECT_TRUE(exact.Finished());
  EXPECT_EQ(out.size(), 5000u);
}

}  // namespace
}  // namespace web
