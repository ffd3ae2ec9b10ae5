#include "enlist/page_fetcher.h"

namespace enlist {

// Stub: replaced by the real fetcher.
std::unique_ptr<PageFetcher> MakeHttpFetcher() { return nullptr; }

}  // namespace enlist
