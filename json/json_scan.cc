#include "json/json_scan.h"

#include "base/ascii.h"

namespace json {
namespace {

using base::IsAsciiDigit;

const char* SkipDigits(const char* p, const char* end) {
  while (p < end && IsAsciiDigit(*p)) ++p;
  return p;
}

}  // namespace

const char* ScanNumberUntil(const char* p, const char* end, bool* valid) {
  *valid = false;
  if (p < end && *p == '-') ++p;
  if (p == end || !IsAsciiDigit(*p)) return p;
  p = *p == '0' ? p + 1 : SkipDigits(p, end);
  if (p < end && *p == '.') {
    ++p;
    if (p == end || !IsAsciiDigit(*p)) return p;
    p = SkipDigits(p, end);
  }
  if (p < end && (*p == 'e' || *p == 'E')) {
    ++p;
    if (p < end && (*p == '+' || *p == '-')) ++p;
    if (p == end || !IsAsciiDigit(*p)) return p;
    p = SkipDigits(p, end);
  }
  *valid = true;
  return p;
}

}  // namespace json
