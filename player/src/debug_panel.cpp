/*
 * Keeps a process-wide registry of option containers and serves it in two ways: as sorted pages
 * for display, and by direct lookup to press a button or read a value by name. Containers are
 * filled through chained calls and then moved in by Register, whose id is the handle for removing
 * them. There is no locking, so callers must not use it from several threads at once.
 */
#include "player/debug_panel.hpp"

#include <algorithm>
#include <map>

namespace player {

namespace {
struct Entry {
    int id;
    OptionsContainer container;
};
// A function-local static is built on first use, so registering works even during another file's
// static initialisation.
std::vector<Entry>& Registry() {
    static std::vector<Entry> entries;
    return entries;
}
// Clear leaves this counter alone, so an old id cannot match a container registered later.
int& NextId() {
    static int next = 1;
    return next;
}
// The first match in registration order wins when names repeat. The result points into the
// registry and is null when nothing matches.
const DebugOption* FindOption(const std::string& title, const std::string& category, const std::string& name,
                              DebugOption::Kind kind) {
    for (const auto& e : Registry()) {
        if (e.container.title != title) continue;
        for (const auto& o : e.container.options)
            if (o.kind == kind && o.category == category && o.name == name) return &o;
    }
    return nullptr;
}
}  // namespace

OptionsContainer& OptionsContainer::Button(std::string category, int sortPriority, std::string name,
                                           std::function<void()> fn) {
    options.push_back(
        {std::move(category), sortPriority, std::move(name), DebugOption::Kind::Button, std::move(fn), {}});
    return *this;
}

OptionsContainer& OptionsContainer::Value(std::string category, int sortPriority, std::string name,
                                          std::function<std::string()> read) {
    options.push_back(
        {std::move(category), sortPriority, std::move(name), DebugOption::Kind::Value, {}, std::move(read)});
    return *this;
}

int DebugPanel::Register(OptionsContainer container) {
    const int id = NextId()++;
    Registry().push_back({id, std::move(container)});
    return id;
}

bool DebugPanel::Unregister(int id) {
    auto& r = Registry();
    const auto it = std::find_if(r.begin(), r.end(), [id](const Entry& e) { return e.id == id; });
    if (it == r.end()) return false;
    r.erase(it);
    return true;
}

void DebugPanel::Clear() {
    Registry().clear();
}

// Pages follow registration order and hold pointers to the registered options, so they must not be
// kept past an Unregister or Clear.
std::vector<PanelPage> DebugPanel::Pages() {
    std::vector<PanelPage> pages;
    for (const auto& e : Registry()) {
        PanelPage page{e.id, e.container.title, {}};
        // The map puts categories in name order, whatever order they were added in.
        std::map<std::string, std::vector<const DebugOption*>> byCategory;
        for (const auto& o : e.container.options) byCategory[o.category].push_back(&o);
        for (auto& [name, opts] : byCategory) {
            // Equal priorities keep the order they were added in: A(2), B(1), C(1) becomes B, C,
            // A.
            std::stable_sort(opts.begin(), opts.end(), [](const DebugOption* a, const DebugOption* b) {
                return a->sortPriority < b->sortPriority;
            });
            page.categories.push_back({name, std::move(opts)});
        }
        pages.push_back(std::move(page));
    }
    return pages;
}

bool DebugPanel::Press(const std::string& title, const std::string& category, const std::string& name) {
    const DebugOption* o = FindOption(title, category, name, DebugOption::Kind::Button);
    // False means that no such button exists or that it has no callback.
    if (!o || !o->invoke) return false;
    const auto fn = o->invoke;  // a button may change the registry while it runs
    fn();
    return true;
}

std::string DebugPanel::Read(const std::string& title, const std::string& category, const std::string& name) {
    const DebugOption* o = FindOption(title, category, name, DebugOption::Kind::Value);
    return o && o->read ? o->read() : std::string{};
}

}  // namespace player
