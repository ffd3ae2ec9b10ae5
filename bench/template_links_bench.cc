// The search for the links of a template (vet -links): a footer of N links,
// from 12,500 to 200,000 (about 5 MB), half of them as list items and half
// as the later lines of one paragraph that begin with blanks, where the
// renderer's own places cannot be taken and each link's source is looked
// for. The time of one search is to grow with N alone: 200,000 links in
// under a second.
#include <benchmark/benchmark.h>

#include <string>

#include "vet/rules/template_links.h"

namespace {

std::string MakeFooter(int links) {
  std::string text = "## Links\n\n";
  for (int i = 0; i < links / 2; ++i) {
    text += "- [l" + std::to_string(i) + "](https://e.org/" +
            std::to_string(i) + ")\n";
  }
  text += "\nsee\n";
  for (int i = links / 2; i < links; ++i) {
    text += "  [l" + std::to_string(i) + "](https://e.org/" +
            std::to_string(i) + ")\n";
  }
  return text;
}

void BM_FindTemplateLinks(benchmark::State& state) {
  std::string text = MakeFooter(static_cast<int>(state.range(0)));
  size_t found = 0;
  for (auto _ : state) {
    std::vector<vet::TemplateLink> links =
        vet::FindTemplateLinks("template/foot.md", text);
    found = links.size();
    benchmark::DoNotOptimize(links);
  }
  if (found != static_cast<size_t>(state.range(0))) {
    state.SkipWithError("not every link was found");
  }
  state.counters["links"] = static_cast<double>(found);
  state.counters["text_MiB"] =
      static_cast<double>(text.size()) / (1024.0 * 1024.0);
}

BENCHMARK(BM_FindTemplateLinks)
    ->Arg(12500)
    ->Arg(50000)
    ->Arg(200000)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
