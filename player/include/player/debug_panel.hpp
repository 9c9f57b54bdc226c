#pragma once
// The debug panel's options: code registers options containers (a title and a list of
// options); the panel shows each container as a page, its options grouped by category and
// ordered by sort priority. Buttons run an operation; values are read each time the page is
// drawn, so they never go stale. This registry has no window or GL behind it: it builds and
// links in headless runs too, where nothing draws it.
//
//     player::OptionsContainer c{"Debug"};
//     c.Button("Framework Lite Utils", 1, "RemoveAllSavedData", [] { ... });
//     c.Value("Framework Lite Utils", 0, "VersionNumber", [] { return version; });
//     int id = player::DebugPanel::Register(std::move(c));
#include <functional>
#include <string>
#include <vector>

namespace player {

struct DebugOption {
    enum class Kind { Button, Value };
    std::string category;
    int sortPriority = 0;
    std::string name;
    Kind kind = Kind::Button;
    std::function<void()> invoke;       // buttons
    std::function<std::string()> read;  // read-only values
};

/// One page of options.
struct OptionsContainer {
    std::string title;
    std::vector<DebugOption> options;

    /// Adds a button that runs `fn` when pressed.
    OptionsContainer& Button(std::string category, int sortPriority, std::string name,
                             std::function<void()> fn);
    /// Adds a read-only value; `read` gives its text each time it is shown.
    OptionsContainer& Value(std::string category, int sortPriority, std::string name,
                            std::function<std::string()> read);
};

/// A page as the panel lays it out: categories in name order, each with its options in sort
/// priority order (ties keep the order they were added in).
struct PanelPage {
    struct Category {
        std::string name;
        std::vector<const DebugOption*> options;
    };
    int id = 0;
    std::string title;
    std::vector<Category> categories;
};

class DebugPanel {
  public:
    /// Adds a container as a page (pages show in registration order); returns its id.
    static int Register(OptionsContainer container);
    /// Removes the page with this id; false when there is none.
    static bool Unregister(int id);
    /// Removes every page (tests, shutdown).
    static void Clear();
    /// The pages laid out for drawing; pointers stay valid until the next Register/Unregister.
    static std::vector<PanelPage> Pages();
    /// Presses a button by page title, category and name; false when no such button exists.
    static bool Press(const std::string& title, const std::string& category, const std::string& name);
    /// Reads a value by page title, category and name; empty when no such value exists.
    static std::string Read(const std::string& title, const std::string& category, const std::string& name);

    /// Whether the panel is shown (the player toggles it; tests may set it).
    static bool Visible() { return visible_; }
    static void SetVisible(bool visible) { visible_ = visible; }

  private:
    static inline bool visible_ = false;
};

}  // namespace player
