// The window of the web build: the page's canvas with a WebGL 2 context. The canvas is laid out
// by the page (a portrait box that fills a phone screen); its backing store follows the CSS
// size times the device pixel ratio, so the game draws at the screen's own resolution.
#include <emscripten/html5.h>

#include "gl_api.hpp"
#include "player/window.hpp"
#include "web_events.hpp"

namespace player {

namespace {
constexpr const char* kCanvas = "#canvas";

// Matches the backing store to the laid-out size; called every frame, cheap when unchanged.
glm::ivec2 FitCanvas() {
    double cssW = 0.0, cssH = 0.0;
    emscripten_get_element_css_size(kCanvas, &cssW, &cssH);
    const double ratio = emscripten_get_device_pixel_ratio();
    const int w = cssW > 0.0 ? static_cast<int>(cssW * ratio + 0.5) : 540;
    const int h = cssH > 0.0 ? static_cast<int>(cssH * ratio + 0.5) : 960;
    int cw = 0, ch = 0;
    emscripten_get_canvas_element_size(kCanvas, &cw, &ch);
    if (cw != w || ch != h) emscripten_set_canvas_element_size(kCanvas, w, h);
    return {w, h};
}
}  // namespace

bool Window::DisplayConfigured() {
    return true;  // the page always has its canvas
}

std::unique_ptr<Window> Window::Open(const WindowOptions&, std::string& error) {
    EmscriptenWebGLContextAttributes a;
    emscripten_webgl_init_context_attributes(&a);
    a.majorVersion = 2;
    a.minorVersion = 0;
    a.depth = EM_TRUE;
    a.antialias = EM_FALSE;
    a.alpha = EM_FALSE;
    // screenshots read the frame back after it was drawn
    a.preserveDrawingBuffer = EM_TRUE;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE ctx = emscripten_webgl_create_context(kCanvas, &a);
    if (ctx <= 0) {
        error = "cannot create a WebGL 2 context on the page's canvas";
        return nullptr;
    }
    emscripten_webgl_make_context_current(ctx);
    std::unique_ptr<Window> w(new Window());
    w->context_ = reinterpret_cast<void*>(static_cast<std::intptr_t>(ctx));
    FitCanvas();
    web::Listen();
    return w;
}

Window::~Window() {
    if (context_)
        emscripten_webgl_destroy_context(
            static_cast<EMSCRIPTEN_WEBGL_CONTEXT_HANDLE>(reinterpret_cast<std::intptr_t>(context_)));
}

glm::ivec2 Window::DrawableSize() const {
    return FitCanvas();
}

glm::ivec2 Window::WindowSize() const {
    double w = 0.0, h = 0.0;
    emscripten_get_element_css_size(kCanvas, &w, &h);
    return {static_cast<int>(w + 0.5), static_cast<int>(h + 0.5)};
}

void Window::Swap() {
    // the browser shows the frame when control goes back to it at the end of the frame
}

std::string Window::RendererName() const {
    const auto* s = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    return s ? s : "";
}

}  // namespace player
