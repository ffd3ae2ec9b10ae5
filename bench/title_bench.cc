// The title search over a repository page of real size: about 500 KB, the
// title in the head and a few noscript elements in the body, which costs
// one parse. A second page puts a noscript element in the head before the
// title, which costs one parse more. A 2 MB page with 1,000 noscript
// elements before its title costs two whole-page parses, not 1,001. Then
// the pages that the limits of the search are for: the same page grown to
// the largest body that is read (16 MiB, without noscript elements, parsed
// whole for a title at its end), 10 MB of NUL bytes, and nesting far past
// any real page, which is turned away before parsing.
#include <benchmark/benchmark.h>

#include <string>

#include "base/status.h"
#include "enlist/html_title.h"

namespace {

std::string MakePage(bool noscript_before_title) {
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n";
  if (noscript_before_title) {
    page +=
        "<noscript><link rel=\"stylesheet\" "
        "href=\"/noscript.css\"></noscript>\n";
  }
  page +=
      "<title>GitHub - owner/repo: A fast scanner for web "
      "applications</title>\n"
      "<script>window.config = {\"a\": 1, \"b\": "
      "\"<title>no</title>\"};</script>\n"
      "<style>body { margin: 0 } .row > .cell { padding: 4px }</style>\n"
      "</head><body>\n";
  for (int i = 0; page.size() < 500 * 1024; ++i) {
    if (i % 800 == 0) {
      page +=
          "<noscript><img src=\"/pixel.gif\" alt=\"\"><p>Enable scripts "
          "&amp; reload.</p></noscript>\n";
    }
    page += "<div class=\"row\" data-id=\"" + std::to_string(i) +
            "\"><span class=\"cell\"><a href=\"/owner/repo/blob/main/src/file" +
            std::to_string(i) +
            ".cc\">file.cc</a></span><span class=\"cell\">Update &lt;docs&gt;"
            " &#8212; fix</span><svg width=\"16\" height=\"16\"><path "
            "d=\"M0 0h16v16H0z\"/></svg></div>\n";
  }
  page += "</body></html>\n";
  return page;
}

// Searches `page` for its title once per iteration.
void RunOver(benchmark::State& state, const std::string& page) {
  for (auto _ : state) {
    enlist::TitleResult title;
    base::Status status = enlist::GetHtmlTitle(page, &title);
    benchmark::DoNotOptimize(status);
    benchmark::DoNotOptimize(title);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(page.size()));
}

void BM_TitleInHead(benchmark::State& state) {
  const std::string page = MakePage(false);
  RunOver(state, page);
  state.counters["page_bytes"] = static_cast<double>(page.size());
}
BENCHMARK(BM_TitleInHead)->Unit(benchmark::kMillisecond);

void BM_NoscriptBeforeTitle(benchmark::State& state) {
  const std::string page = MakePage(true);
  RunOver(state, page);
}
BENCHMARK(BM_NoscriptBeforeTitle)->Unit(benchmark::kMillisecond);

// 2 MB with 1,000 noscript elements, each holding a title, before the
// title at the end: renamed at once, then checked, in two whole-page parses.
void BM_ThousandNoscriptsBeforeTitle(benchmark::State& state) {
  std::string page =
      "<!DOCTYPE html><html><head><meta charset=utf-8>"
      "<noscript><link rel=stylesheet href=/n.css></noscript></head><body>";
  const std::string row =
      "<div class=\"row\"><span class=\"cell\"><a href=\"/owner/repo/blob/"
      "main/f.cc\">f.cc</a></span><span>Update &lt;docs&gt;</span></div>\n";
  for (size_t i = 0; i < 1000; ++i) {
    page +=
        "<noscript><img src=\"/pixel.gif\"><title>hidden</title>"
        "<p>Enable scripts.</p></noscript>\n";
    while (page.size() < (i + 1) * 2000) page += row;
  }
  page += "<title>late: title</title></body></html>\n";
  enlist::TitleSearchStats stats;
  for (auto _ : state) {
    enlist::TitleResult title;
    base::Status status =
        enlist::GetHtmlTitle(page, &title, enlist::TitleLimits(), &stats);
    benchmark::DoNotOptimize(status);
    if (title.text != "late: title") state.SkipWithError("wrong title");
    benchmark::DoNotOptimize(title);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(page.size()));
  state.counters["page_bytes"] = static_cast<double>(page.size());
  state.counters["whole_parses"] = stats.whole_parses;
  state.counters["prefix_parses"] = stats.prefix_parses;
}
BENCHMARK(BM_ThousandNoscriptsBeforeTitle)->Unit(benchmark::kMillisecond);

void BM_LargestBodyTitleAtEnd(benchmark::State& state) {
  // Without its title and its noscript elements (each of which, before
  // the title, costs one parse more).
  std::string page = MakePage(false);
  auto erase = [&page](std::string_view start, std::string_view end) {
    for (size_t at = page.find(start); at != std::string::npos;
         at = page.find(start, at)) {
      page.erase(at, page.find(end, at) + end.size() - at);
    }
  };
  erase("<title>", "</title>");
  erase("<noscript>", "</noscript>");
  std::string large;
  while (large.size() + page.size() < (16u << 20)) large += page;
  large += "<title>late</title>";
  RunOver(state, large);
}
BENCHMARK(BM_LargestBodyTitleAtEnd)->Unit(benchmark::kMillisecond);

void BM_NulBytes(benchmark::State& state) {
  RunOver(state, std::string(10000000, '\0'));
}
BENCHMARK(BM_NulBytes)->Unit(benchmark::kMillisecond);

void BM_DeepNesting(benchmark::State& state) {
  std::string page;
  for (int i = 0; i < 50000; ++i) page += "<div>";
  RunOver(state, page + "<title>deep</title>");
}
BENCHMARK(BM_DeepNesting)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
