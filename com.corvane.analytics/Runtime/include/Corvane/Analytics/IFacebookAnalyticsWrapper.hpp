#pragma once
// The calls the Facebook provider makes on the Facebook client library.
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace Corvane::Analytics {

/// One parameter value of a Facebook event; nullptr stands for a missing value.
using FacebookParameterValue = std::variant<std::nullptr_t, std::string, float>;
/// Event parameters in the order they are sent.
using FacebookParameters = std::vector<std::pair<std::string, FacebookParameterValue>>;

class IFacebookAnalyticsWrapper {
  public:
    virtual ~IFacebookAnalyticsWrapper() = default;
    /// Starts the Facebook client for this user (the identifier goes with every later event).
    virtual void Initialize(const std::optional<std::string>& customUserId) = 0;
    /// Sends one app event; nullopt parameters means none.
    virtual void SendEvent(const std::optional<std::string>& eventName,
                           const std::optional<FacebookParameters>& parameters) = 0;
};

}  // namespace Corvane::Analytics
