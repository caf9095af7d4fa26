// Program icon look-ups for a page of the icon board: 25 linked programs,
// some with desktop entries, some only in the icon theme, some unknown.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/ui/program_icon.h"

namespace {

constexpr int kIconSize = 32;

std::vector<std::string> Page(const std::string& tag) {
  const char* const kPrograms[] = {"vim", "python3.11", "display-im6.q16", "bash", "firefox",
                                   "gedit", "nautilus", "xterm", "folder"};
  std::vector<std::string> page;
  for (int i = 0; i < 25; ++i)
    page.push_back(i < 18 ? std::string("C:\\Programs\\") + kPrograms[i % 9]
                          : "/opt/" + tag + "tool" + std::to_string(i));
  return page;
}

void LookUp(const std::vector<std::string>& page) {
  std::vector<uint32_t> pixels;
  for (const std::string& program : page)
    benchmark::DoNotOptimize(plat::LoadProgramIcon(program, kIconSize, &pixels));
}

// The first page of a run: nothing looked up before (one iteration; it runs first).
void BM_FirstPageOfARun(benchmark::State& state) {
  const std::vector<std::string> page = Page("first");
  for (auto _ : state) LookUp(page);
}
BENCHMARK(BM_FirstPageOfARun)->Iterations(1)->Unit(benchmark::kMillisecond);

// A page of 25 programs never looked up before that the desktop does not
// know, once it has been read.
void BM_PageOfUnknownPrograms(benchmark::State& state) {
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::string> page;
    for (int i = 0; i < 25; ++i) page.push_back("/opt/unknown" + std::to_string(n++));
    state.ResumeTiming();
    LookUp(page);
  }
}
BENCHMARK(BM_PageOfUnknownPrograms)->Unit(benchmark::kMillisecond);

// The same page shown again (a page turn back, the board reopened).
void BM_SamePageAgain(benchmark::State& state) {
  const std::vector<std::string> page = Page("again");
  LookUp(page);
  for (auto _ : state) LookUp(page);
}
BENCHMARK(BM_SamePageAgain)->Unit(benchmark::kMillisecond);

}  // namespace
