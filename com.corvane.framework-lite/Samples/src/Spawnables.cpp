/*
 * Implements the spawnable characters, whose actions are mostly log lines; the hero also keeps a
 * health total. That total lives in the save system under one fixed key, not in the object, so
 * heroes using the same save system share it.
 */
#include "Corvane/Lite/Samples/Spawnables.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <limits>
#include <string>

namespace Corvane::Lite::Samples {

namespace {
const char* kHeroHealthKey = "LiteSamples_HeroHealth";
constexpr int kDefaultHeroHealth = 100;

// A stored health edited to a huge value must not overflow into a wrong (or undefined) sum.
int SaturatingAdd(int a, int b) {
    // The sum is made in 64 bits, where two ints cannot overflow: 2147483647 + 20 gives
    // 2147483667, which is then cut back to 2147483647.
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    if (sum > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (sum < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(sum);
}
}  // namespace

void SpawnableMonster::Hit() {
    if (_logger) _logger->Log("Monster hits");
}

void SpawnableMonster::Heal(int points) {
    if (_logger) _logger->Log("Monster heals: " + std::to_string(points));
}

void SampleSpawnableSceneMonster::Hit() {
    if (_logger) _logger->Log("[SampleSpawnableSceneMonster]: Scene monster hits");
}

void SampleSpawnableSceneMonster::Heal(int points) {
    if (_logger)
        _logger->Log("[SampleSpawnableSceneMonster]: Scene monster heals: " + std::to_string(points));
}

void SpawnableHero::Hit() {
    if (_logger) _logger->Log("Hero hits");
}

void SpawnableHero::Heal(int points) {
    if (_logger) _logger->Log(fmt::format("Hero heals at speed: {}", _healSpeed));
    if (!_saveSystem) return;
    // With nothing stored, Heal(20) starts from 100 and stores 120; a second Heal(20) reads 120
    // and stores 140. There is no upper limit below the int range.
    const int health = SaturatingAdd(points, _saveSystem->GetValue<int>(kHeroHealthKey, kDefaultHeroHealth));
    _saveSystem->SetValue(kHeroHealthKey, health, Utils::SaveMode::Normal);
    if (_logger) _logger->Log("Hero Current health: " + std::to_string(health));
}

}  // namespace Corvane::Lite::Samples
