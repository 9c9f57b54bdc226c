#pragma once
// Liveness tokens: an object that others may outlive holds a LifeToken; whoever must not touch
// it after it is gone keeps a LifeLink and asks Alive() first. Checking a link never allocates.
#include <memory>

namespace engine {

class LifeLink;

class LifeToken {
  public:
    /// A token that reads alive until it is destroyed or Revoke() is called.
    LifeToken() : alive_(std::make_shared<char>(0)) {}
    LifeToken(const LifeToken&) = delete;
    LifeToken& operator=(const LifeToken&) = delete;
    /// Moving hands the identity over; the moved-from token is dead.
    LifeToken(LifeToken&&) noexcept = default;
    LifeToken& operator=(LifeToken&&) noexcept = default;
    ~LifeToken() = default;

    /// A link that reads dead once this token is gone.
    LifeLink Link() const;
    /// Ends this token's life early: every link reads dead from now on.
    void Revoke() { alive_.reset(); }
    /// True until revoked (or moved from).
    bool Alive() const { return alive_ != nullptr; }

  private:
    std::shared_ptr<char> alive_;
};

class LifeLink {
  public:
    /// A link to nothing; reads dead.
    LifeLink() = default;
    /// True while the token this link came from is alive.
    bool Alive() const { return !alive_.expired(); }

  private:
    friend class LifeToken;
    explicit LifeLink(std::weak_ptr<char> alive) : alive_(std::move(alive)) {}
    std::weak_ptr<char> alive_;
};

inline LifeLink LifeToken::Link() const {
    return LifeLink(alive_);
}

}  // namespace engine
