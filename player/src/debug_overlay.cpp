/*
 * Shows the frame figures and the debug panel's registered pages in a Dear ImGui window, and tells
 * the caller which input events that window claims. Events are handed to ImGui as they arrive and
 * take effect in the next Draw; both calls do nothing while the panel is hidden. No copy of the
 * options is kept: each visible Draw asks the panel for its pages again.
 */
#include "player/debug_overlay.hpp"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include "player/debug_panel.hpp"

namespace player {

DebugOverlay::DebugOverlay(SDL_Window* window, void* glContext) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini next to the game
    ImGui::StyleColorsDark();
    // Scaling the style changes padding and spacing but not text, so the font needs the same
    // factor set separately.
    ImGui::GetStyle().ScaleAllSizes(1.5f);
    ImGui::GetIO().FontGlobalScale = 1.5f;
    ImGui_ImplSDL2_InitForOpenGL(window, glContext);
    ImGui_ImplOpenGL3_Init("#version 330 core");
}

DebugOverlay::~DebugOverlay() {
    // The backends go before the context because they keep their state in it.
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
}

bool DebugOverlay::Event(const SDL_Event& e) {
    if (!DebugPanel::Visible()) return false;
    ImGui_ImplSDL2_ProcessEvent(&e);
    const ImGuiIO& io = ImGui::GetIO();
    const bool pointer = e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP ||
                         e.type == SDL_MOUSEMOTION || e.type == SDL_MOUSEWHEEL || e.type == SDL_FINGERDOWN ||
                         e.type == SDL_FINGERUP || e.type == SDL_FINGERMOTION;
    const bool keys = e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_TEXTINPUT;
    // ImGui works out these capture flags in NewFrame, so the answer reflects the last drawn
    // frame. ImGui has received the event either way; other kinds, such as window events, return
    // false.
    return (pointer && io.WantCaptureMouse) || (keys && io.WantCaptureKeyboard);
}

void DebugOverlay::Draw(const FrameFigures& fig) {
    if (!DebugPanel::Visible()) return;
    // Both backends start their frame before ImGui::NewFrame, which uses the display size, time
    // and input they supply.
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    // With no ini file, this position and size apply once per run; after that the user's own moves
    // and resizes hold.
    ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(500, 600), ImGuiCond_FirstUseEver);
    bool open = true;
    if (ImGui::Begin("Debug", &open)) {
        if (ImGui::CollapsingHeader("Frame", ImGuiTreeNodeFlags_DefaultOpen)) {
            ImGui::Text("update %.2f ms   render %.2f ms", fig.updateMs, fig.renderMs);
            ImGui::Text("draw calls %d (%d mesh batches)   target %d fps", fig.drawCalls, fig.batches,
                        fig.fps);
        }
        const auto pages = DebugPanel::Pages();
        if (!pages.empty() && ImGui::BeginTabBar("pages")) {
            for (const PanelPage& page : pages) {
                // The registry id keeps two pages with the same title apart.
                ImGui::PushID(page.id);
                if (ImGui::BeginTabItem(page.title.c_str())) {
                    for (const auto& cat : page.categories) {
                        if (!ImGui::CollapsingHeader(cat.name.c_str(), ImGuiTreeNodeFlags_DefaultOpen))
                            continue;
                        for (const DebugOption* o : cat.options) {
                            ImGui::PushID(o);
                            if (o->kind == DebugOption::Kind::Button) {
                                // The widget call stands first in the condition so that a button
                                // without a callback is still drawn.
                                if (ImGui::Button(o->name.c_str()) && o->invoke) {
                                    const auto fn = o->invoke;
                                    fn();
                                }
                            } else {
                                const std::string v = o->read ? o->read() : std::string{};
                                ImGui::TextUnformatted(o->name.c_str());
                                ImGui::SameLine(ImGui::GetWindowWidth() * 0.55f);
                                ImGui::TextUnformatted(v.c_str());
                            }
                            ImGui::PopID();
                        }
                    }
                    ImGui::EndTabItem();
                }
                ImGui::PopID();
            }
            ImGui::EndTabBar();
        }
    }
    // End must run even when Begin returns false for a collapsed window, whereas the tab calls are
    // ended only if they began.
    ImGui::End();
    if (!open) DebugPanel::SetVisible(false);
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace player
