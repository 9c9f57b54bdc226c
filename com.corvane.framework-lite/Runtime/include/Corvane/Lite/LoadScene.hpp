#pragma once
// Scene loading for designer buttons: the button's click calls one of these by build index.
#include "engine/object.hpp"
#include "engine/serialize.hpp"

namespace Corvane::Lite {

class LoadScene : public engine::Component {
  public:
    WF_COMPONENT("Corvane::Lite::LoadScene")

    /// Loads the scene at a build index beside the loaded ones (at the end of the frame).
    void LoadSceneAdditive(int scene);
    /// Loads the scene at a build index in place of the loaded ones (at the end of the frame).
    void LoadSceneNormal(int scene);
    /// Starts unloading the loaded scene at a build index (at the end of the frame).
    void UnloadScene(int scene);
};

}  // namespace Corvane::Lite
