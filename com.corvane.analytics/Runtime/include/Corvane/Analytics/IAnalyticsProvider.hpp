#pragma once
// One analytics service as the manager sees it.
#include <optional>
#include <string>

namespace Corvane::Analytics {

class IAnalyticsProvider {
  public:
    virtual ~IAnalyticsProvider() = default;
    /// Starts the service for this user; without consent the provider stops listening for good.
    virtual void Initialize(bool consent, const std::optional<std::string>& customUserId) = 0;
};

}  // namespace Corvane::Analytics
