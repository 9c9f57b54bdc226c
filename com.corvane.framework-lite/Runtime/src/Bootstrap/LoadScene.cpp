/*
 * Loads a scene by build index, either beside the loaded ones or in their place, and unloads one.
 */
#include "Corvane/Lite/LoadScene.hpp"

#include <string>

#include "engine/console.hpp"
#include "engine/scene.hpp"

namespace Corvane::Lite {

void LoadScene::LoadSceneAdditive(int scene) {
    engine::SceneManager::LoadScene(scene, engine::LoadSceneMode::Additive);
}

void LoadScene::LoadSceneNormal(int scene) {
    engine::SceneManager::LoadScene(scene, engine::LoadSceneMode::Single);
}

void LoadScene::UnloadScene(int scene) {
    // Unloading goes by name, so the index is resolved first; an index without a name ends in the
    // same error as a failed unload.
    const auto name = engine::BuildList::NameAt(scene);
    if (!name || !engine::SceneManager::UnloadSceneAsync(*name))
        engine::Console::Error("Scene with build index " + std::to_string(scene) +
                               " couldn't be unloaded: it is not loaded");
}

}  // namespace Corvane::Lite
