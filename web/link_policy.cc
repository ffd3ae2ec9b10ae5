#include "web/link_policy.h"

#include "base/ascii.h"
#include "web/proxy.h"

namespace web {

std::optional<AnswerMeaning> StatusMeanings::Find(long status) const {
  if (auto code = codes.find(static_cast<int>(status)); code != codes.end()) {
    return code->second;
  }
  if (auto group = classes.find(static_cast<int>(status / 100));
      group != classes.end()) {
    return group->second;
  }
  return std::nullopt;
}

const HostPolicy* LinkPolicy::FindHost(std::string_view host) const {
  if (hosts.empty()) return nullptr;
  auto found = hosts.find(HostName(host));
  return found == hosts.end() ? nullptr : &found->second;
}

AnswerMeaning LinkPolicy::Meaning(const HostPolicy* host, long code) const {
  if (host != nullptr) {
    if (std::optional<AnswerMeaning> meaning = host->status.Find(code)) {
      return *meaning;
    }
  }
  if (std::optional<AnswerMeaning> meaning = status.Find(code)) {
    return *meaning;
  }
  return code >= 200 && code < 300 ? AnswerMeaning::kOk : AnswerMeaning::kError;
}

std::string HostName(std::string_view host_port) {
  std::string_view host, port;
  if (!SplitHostPort(host_port, &host, &port)) host = host_port;
  return base::ToLowerAscii(host);
}

bool IsGatewayFailure(long status) {
  return status == 502 || status == 503 || status == 504;
}

}  // namespace web
