/*
 * Gathers browser input in one queue and paces the frame loop by giving control back to the page.
 * Listen has to run first; from then on the callbacks translate each browser event and push it,
 * and Drain hands the batch over in order of arrival. A callback's return value tells the browser
 * whether its own default action is suppressed. Callbacks get their turn when the loop waits in
 * NextAnimationFrame or Yield, so a loop that calls neither would see no new input.
 */
#include "web_events.hpp"

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <cstring>

namespace player::web {

namespace {

constexpr const char* kCanvas = "#canvas";
std::vector<Event> queue;  // filled between frames; reserved once, so steady play reuses it

void Push(const Event& e) {
    queue.push_back(e);
}

// Presses and releases count only for button 0, the main one. Moves skip that test and pass
// whatever the button field holds. Other buttons return EM_FALSE, which leaves them to the
// browser.
EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* m, void*) {
    if (m->button != 0 && type != EMSCRIPTEN_EVENT_MOUSEMOVE) return EM_FALSE;
    Event e;
    e.kind = type == EMSCRIPTEN_EVENT_MOUSEDOWN ? EventKind::MouseDown
             : type == EMSCRIPTEN_EVENT_MOUSEUP ? EventKind::MouseUp
                                                : EventKind::MouseMove;
    e.x = static_cast<float>(m->targetX);
    e.y = static_cast<float>(m->targetY);
    Push(e);
    return EM_TRUE;
}

EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* t, void*) {
    double w = 0.0, h = 0.0;
    emscripten_get_element_css_size(kCanvas, &w, &h);
    // A canvas without a laid-out size would make the divisions below fail, so its touches are
    // consumed but not queued.
    if (w <= 0.0 || h <= 0.0) return EM_TRUE;
    const EventKind kind = type == EMSCRIPTEN_EVENT_TOUCHSTART  ? EventKind::TouchDown
                           : type == EMSCRIPTEN_EVENT_TOUCHMOVE ? EventKind::TouchMove
                                                                : EventKind::TouchUp;
    for (int i = 0; i < t->numTouches; ++i) {
        const EmscriptenTouchPoint& p = t->touches[i];
        // The list also holds fingers that did not cause this event; without this test a second
        // finger going down would press the first one again. On a canvas 400 CSS pixels wide, a
        // touch at 200 is stored as x = 0.5. A cancelled touch arrives as TouchUp, so no finger
        // stays down.
        if (!p.isChanged) continue;
        Event e;
        e.kind = kind;
        e.finger = p.identifier;
        e.x = static_cast<float>(p.targetX / w);
        e.y = static_cast<float>(p.targetY / h);
        Push(e);
    }
    return EM_TRUE;  // no page scrolling or zooming, and no mouse events made from touches
}

EM_BOOL OnKey(int type, const EmscriptenKeyboardEvent* k, void*) {
    // Key repeats are dropped, so a held key gives a single KeyDown until it is released.
    if (k->repeat) return EM_FALSE;
    Event e;
    e.kind = type == EMSCRIPTEN_EVENT_KEYDOWN ? EventKind::KeyDown : EventKind::KeyUp;
    e.key = KeyFromCode(k->code);
    if (e.key == engine::Key::None) return EM_FALSE;  // the browser keeps keys the game ignores
    Push(e);
    return EM_TRUE;
}

// One change of visibility makes two events with opposite flags: hiding the page queues Focus off
// and then Pause on, and showing it queues Focus on and then Pause off. Losing the focus alone, in
// OnFocus, queues no Pause.
EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* v, void*) {
    const bool hidden = v->hidden != 0;
    Push({EventKind::Focus, 0, 0, 0, engine::Key::None, !hidden});
    Push({EventKind::Pause, 0, 0, 0, engine::Key::None, hidden});
    return EM_FALSE;
}

EM_BOOL OnFocus(int type, const EmscriptenFocusEvent*, void*) {
    Push({EventKind::Focus, 0, 0, 0, engine::Key::None, type == EMSCRIPTEN_EVENT_FOCUS});
    return EM_FALSE;
}

}  // namespace

// Later calls do nothing, so opening a window again does not register the callbacks twice. Keys
// are taken from the browser window because a canvas gets them only while it has the keyboard
// focus.
void Listen() {
    static bool listening = false;
    if (listening) return;
    listening = true;
    queue.reserve(256);
    emscripten_set_mousedown_callback(kCanvas, nullptr, EM_TRUE, OnMouse);
    emscripten_set_mouseup_callback(kCanvas, nullptr, EM_TRUE, OnMouse);
    emscripten_set_mousemove_callback(kCanvas, nullptr, EM_TRUE, OnMouse);
    emscripten_set_touchstart_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
    emscripten_set_touchmove_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
    emscripten_set_touchend_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
    emscripten_set_touchcancel_callback(kCanvas, nullptr, EM_TRUE, OnTouch);
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnKey);
    emscripten_set_keyup_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnKey);
    emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, OnVisibility);
    emscripten_set_focus_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnFocus);
    emscripten_set_blur_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, nullptr, EM_TRUE, OnFocus);
}

// Swaps buffers instead of copying: the caller's old storage becomes the new queue. It is cleared
// first, or the events of the last frame would come back. Passing the same vector each time lets
// two buffers take turns without allocating, and the reserve is needed only while the caller's
// buffer is still small.
void Drain(std::vector<Event>& out) {
    out.clear();
    out.swap(queue);
    if (queue.capacity() < 256) queue.reserve(256);
}

engine::Key KeyFromCode(const char* code) {
    const std::size_t n = std::strlen(code);
    // The length is checked before any character is read by index. The cast needs the engine's
    // letter and digit keys to have their ASCII codes: "KeyE" becomes 69 and "Digit1" becomes 49.
    if (n == 4 && std::strncmp(code, "Key", 3) == 0 && code[3] >= 'A' && code[3] <= 'Z')
        return static_cast<engine::Key>(code[3]);
    if (n == 6 && std::strncmp(code, "Digit", 5) == 0 && code[5] >= '0' && code[5] <= '9')
        return static_cast<engine::Key>(code[5]);
    if ((n == 2 || n == 3) && code[0] == 'F' && code[1] >= '1' && code[1] <= '9') {
        // "F10" gives 1 * 10 + 0 = 10, which is F1 + 9, so F1 to F12 must be consecutive in the
        // engine's enum. "F13" gives 13 and maps to None.
        const int f = n == 2 ? code[1] - '0' : (code[1] - '0') * 10 + (code[2] - '0');
        if (f >= 1 && f <= 12) return static_cast<engine::Key>(static_cast<int>(engine::Key::F1) + f - 1);
        return engine::Key::None;
    }
    if (std::strcmp(code, "Space") == 0) return engine::Key::Space;
    if (std::strcmp(code, "Escape") == 0) return engine::Key::Escape;
    if (std::strcmp(code, "Enter") == 0 || std::strcmp(code, "NumpadEnter") == 0) return engine::Key::Return;
    if (std::strcmp(code, "Tab") == 0) return engine::Key::Tab;
    if (std::strcmp(code, "Backquote") == 0) return engine::Key::Backquote;
    return engine::Key::None;
}

double Seconds() {
    return emscripten_get_now() / 1000.0;
}

// The page keeps a few figures of the frame loop in Module.frameStats for the browser checks
// and the benchmark: frames handed back, the page time (ms since the navigation) at the end of
// the first frame, and the summed time of the later frames' own work (yields left out).
// clang-format off
EM_ASYNC_JS(void, wf_yield, (double ms, int animationFrame), {
    var s = Module['frameStats'];
    if (!s) s = Module['frameStats'] = { frames: 0, firstFrameMs: 0, workMs: 0, resumedMs: 0 };
    var now = performance.now();
    if (s.frames === 0) s.firstFrameMs = now; else s.workMs += now - s.resumedMs;
    s.frames++;
    if (animationFrame) {
        // Waits for at least one animation frame, then for more until the due time is less than
        // about 2 ms away. With ms = 33.3 on a 60 Hz screen, the frame at 16.7 is too early and
        // the one at 33.3 ends the wait. The slack accepts a frame that comes a little early,
        // which would otherwise cost one more whole frame.
        var due = now + ms;
        do {
            // a hidden page runs no animation frames, only (slowed) timers: the timer keeps the
            // loop going there, so the game still sees the page hidden and pauses
            await new Promise(function(resolve) {
                // Set 100 ms past the due time, so on a visible page the animation frame normally
                // comes first and cancels it.
                var timer = setTimeout(resolve, Math.max(0, due - performance.now()) + 100);
                requestAnimationFrame(function() { clearTimeout(timer); resolve(); });
            });
        } while (performance.now() + 2 < due);
    } else {
        await new Promise(function(resolve) { setTimeout(resolve, ms); });
    }
    s.resumedMs = performance.now();
});
// clang-format on

void NextAnimationFrame(double ms) {
    // The C++ call does not return until the script's promise settles, so the build needs
    // emscripten's support for suspending the stack.
    wf_yield(ms, 1);
}

void Yield() {
    wf_yield(0.0, 0);
}

}  // namespace player::web
