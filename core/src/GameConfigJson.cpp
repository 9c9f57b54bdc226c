/*
 * Converts a GameConfig to JSON text and back, and stores it on disk. One table per record pairs
 * each JSON member name with a pointer to member; ReadRecord and WriteRecord walk the same tables,
 * so both directions share one set of names. Reading starts from a default GameConfig, overwrites
 * what the text contains and stops at the first problem, which comes back as an error text in
 * place of a config. Saving goes through a temporary file that is flushed and then renamed over
 * the target.
 */
#include "Tamsel/GameConfigJson.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <variant>

namespace Tamsel {
namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace {

// One field of a record: its member name in the file and where it lives in the record.
template <class R>
struct Field {
    const char* name;
    // The type of the stored pointer selects the ReadValue overload and the branch in WriteRecord.
    // A new field type needs an alternative here, its own ReadValue and, if JSON cannot take it
    // directly, a branch in WriteRecord.
    std::variant<bool R::*, std::int32_t R::*, float R::*, engine::Ease R::*> member;
};

// Fields in declared order; the file is written in this order.
const std::array<Field<GameSettings>, 10> kGameSettingsFields{{
    {"useAnalytics", &GameSettings::useAnalytics},
    {"haptics", &GameSettings::haptics},
    {"sound", &GameSettings::sound},
    {"music", &GameSettings::music},
    {"instantRestart", &GameSettings::instantRestart},
    {"loadLevelsAutomatically", &GameSettings::loadLevelsAutomatically},
    {"totalLevels", &GameSettings::totalLevels},
    {"repeatFrom", &GameSettings::repeatFrom},
    {"videoTest", &GameSettings::videoTest},
    {"useGems", &GameSettings::useGems},
}};

// The array size must equal the number of rows. With a larger size the spare entries would have a
// null name, which ReadRecord would compare with every key.
const std::array<Field<VisualSettings>, 17> kVisualSettingsFields{{
    {"loadUI", &VisualSettings::loadUI},
    {"showLoadingUI", &VisualSettings::showLoadingUI},
    {"postProcess", &VisualSettings::postProcess},
    {"grayScale", &VisualSettings::grayScale},
    {"colorShifter", &VisualSettings::colorShifter},
    {"brightness", &VisualSettings::brightness},
    {"saturation", &VisualSettings::saturation},
    {"contrast", &VisualSettings::contrast},
    {"showWinUIAfter", &VisualSettings::showWinUIAfter},
    {"showLoseUIAfter", &VisualSettings::showLoseUIAfter},
    {"showCurrencyUiInGame", &VisualSettings::showCurrencyUiInGame},
    {"showPopup", &VisualSettings::showPopup},
    {"showCurrencyPopup", &VisualSettings::showCurrencyPopup},
    {"currencyPopupEase", &VisualSettings::currencyPopupEase},
    {"currencyMoveTime", &VisualSettings::currencyMoveTime},
    {"showMessage", &VisualSettings::showMessage},
    {"showGestures", &VisualSettings::showGestures},
}};

// These strings are the file format: after a rename here, files with the old name are refused as
// having an unknown field.
const std::array<Field<PlayerVariables>, 6> kPlayerVariablesFields{{
    {"discSpeed", &PlayerVariables::discSpeed},
    {"normalKillScore", &PlayerVariables::normalKillScore},
    {"bounceKillScore", &PlayerVariables::bounceKillScore},
    {"comboKillScore", &PlayerVariables::comboKillScore},
    {"perfectKillScore", &PlayerVariables::perfectKillScore},
    {"showVictim", &PlayerVariables::showVictim},
}};

// The phrases carry their own article because callers append them to "got ".
std::string KindOf(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "an integer";
        case Json::value_t::number_float:
            return "a fractional number";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        default:
            return "an unsupported value";
    }
}

// Reads one value into `out`; on failure returns what is wrong with it.
std::optional<std::string> ReadValue(const Json& v, bool& out) {
    // No conversion from 0, 1 or "true": only a JSON boolean passes.
    if (!v.is_boolean()) return "expected true or false, got " + KindOf(v);
    out = v.get<bool>();
    return std::nullopt;
}

// The parser stores non-negative integers as unsigned and negative ones as signed, so each kind
// has its own range check. 2147483647 passes, 2147483648 is refused, and 3.0 counts as fractional
// and is refused by the last line.
std::optional<std::string> ReadValue(const Json& v, std::int32_t& out) {
    // This test must come first, because is_number_integer is also true for unsigned values.
    if (v.is_number_unsigned()) {
        // Compared as 64-bit unsigned, so a value above the signed 64-bit range cannot wrap to a
        // negative one and slip through.
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
            return "value " + v.dump() + " does not fit a 32-bit integer";
        out = static_cast<std::int32_t>(u);
        return std::nullopt;
    }
    if (v.is_number_integer()) {
        const auto i = v.get<std::int64_t>();
        if (i < std::numeric_limits<std::int32_t>::min() || i > std::numeric_limits<std::int32_t>::max())
            return "value " + v.dump() + " does not fit a 32-bit integer";
        out = static_cast<std::int32_t>(i);
        return std::nullopt;
    }
    return "expected a 32-bit integer, got " + KindOf(v);
}

std::optional<std::string> ReadValue(const Json& v, float& out) {
    // Integers are welcome for a float field: 2 is read as 2.0.
    if (!v.is_number()) return "expected a number, got " + KindOf(v);
    const double d = v.get<double>();
    // The range is checked before narrowing, since converting a double outside the range of float
    // is undefined.
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
        return "value " + v.dump() + " does not fit a 32-bit float";
    out = static_cast<float>(d);
    return std::nullopt;
}

std::optional<std::string> ReadValue(const Json& v, engine::Ease& out) {
    if (!v.is_string()) return "expected the name of an ease, got " + KindOf(v);
    // Names must match what EaseName writes in WriteRecord, or a saved file could not be read
    // back.
    const auto ease = engine::EaseFromName(v.get_ref<const std::string&>());
    if (!ease) return "unknown ease " + v.dump();
    out = *ease;
    return std::nullopt;
}

// The shortest decimal text that reads back as the same float, as a JSON number, so the
// file says 0.1 rather than 0.10000000149011612.
Json FloatToJson(float f) {
    char buf[32];
#ifdef __EMSCRIPTEN__
    // emscripten's libc++ has no floating-point to_chars: the shortest %g text that reads back
    // as the same float is the same number.
    if (!std::isfinite(f)) return static_cast<double>(f);
    // Nine significant digits are enough to tell any two floats apart, so a finite value matches
    // by the last round at the latest. 0.1f already matches with one digit.
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, static_cast<double>(f));
        if (std::strtof(buf, nullptr) == f) break;
    }
    return std::strtod(buf, nullptr);
#else
    // Without a precision argument to_chars gives the shortest text that identifies the float,
    // "0.1" for 0.1f.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
    if (ec != std::errc{}) return static_cast<double>(f);
    // That text is read again as a double because the JSON library prints doubles in their
    // shortest form: the double nearest to 0.1 prints as 0.1, while the widened float would print
    // all its extra digits.
    double d = 0.0;
    std::from_chars(buf, end, d);
    return d;
#endif
}

// Fills the record from the members present; a field the object leaves out keeps the value it had.
// After a problem the fields read so far stay changed, so the caller has to discard the record, as
// ParseGameConfig does.
template <class R, std::size_t N>
std::optional<std::string> ReadRecord(const Json& obj, const char* memberName, const char* recordName,
                                      const std::array<Field<R>, N>& fields, R& record) {
    if (!obj.is_object())
        return std::string("GameConfig.") + memberName + ": expected a " + recordName + " object, got " +
               KindOf(obj);
    for (const auto& [key, value] : obj.items()) {
        const Field<R>* field = nullptr;
        for (const auto& f : fields)
            if (key == f.name) field = &f;
        // An unknown name is an error rather than ignored, so a misspelled field cannot silently
        // leave its default in force.
        if (!field) return std::string(recordName) + ": unknown field \"" + key + "\"";
        // The visit turns the stored pointer into a typed reference to the field, and overload
        // resolution picks the matching check. A string given for "sound" ends as
        // "GameSettings.sound: expected true or false, got a string".
        const auto problem =
            std::visit([&, &v = value](auto member) { return ReadValue(v, record.*member); }, field->member);
        if (problem) return std::string(recordName) + "." + key + ": " + *problem;
    }
    return std::nullopt;
}

// Writes every field of the table, defaults included. The ordered JSON type keeps insertion order,
// which is what makes the table order the file order.
template <class R, std::size_t N>
Json WriteRecord(const std::array<Field<R>, N>& fields, const R& record) {
    Json obj = Json::object();
    for (const auto& f : fields) {
        std::visit(
            [&](auto member) {
                using T = std::remove_cvref_t<decltype(record.*member)>;
                // Floats go through FloatToJson for short digits and eases are stored by name;
                // booleans and integers are assigned as they are.
                if constexpr (std::is_same_v<T, float>)
                    obj[f.name] = FloatToJson(record.*member);
                else if constexpr (std::is_same_v<T, engine::Ease>)
                    obj[f.name] = std::string(engine::EaseName(record.*member));
                else
                    obj[f.name] = record.*member;
            },
            f.member);
    }
    return obj;
}

// Library messages start with a tag such as "[json.exception.parse_error.101] ". Everything
// through the first "] " is cut; text without such a tag is returned unchanged.
std::string StripJsonExceptionTag(const char* what) {
    std::string text = what;
    if (text.starts_with("[json.exception.")) {
        if (const auto close = text.find("] "); close != std::string::npos) text.erase(0, close + 2);
    }
    return text;
}

}  // namespace

fs::path GameConfigAssetPath(const fs::path& assetsDir) {
    return assetsDir / "Settings" / "GameConfig.json";
}

// Works on text alone; fileName only prefixes the error messages. The result holds either a config
// or an error. Sections may be missing, so "{}" yields a GameConfig with all its defaults.
GameConfigReadResult ParseGameConfig(std::string_view text, std::string_view fileName) {
    GameConfigReadResult result;
    const std::string where(fileName);
    Json root;
    try {
        root = Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {  // also numbers beyond a double (1e1100)
        result.error = where + ": malformed JSON: " + StripJsonExceptionTag(e.what());
        return result;
    }
    if (!root.is_object()) {
        result.error = where + ": GameConfig: expected an object, got " + KindOf(root);
        return result;
    }
    // Filled locally and copied into the result only after the last member passed, so a failure
    // never hands out a half-read config.
    GameConfig config;
    for (const auto& [key, value] : root.items()) {
        std::optional<std::string> problem;
        if (key == "gameSettings")
            problem =
                ReadRecord(value, "gameSettings", "GameSettings", kGameSettingsFields, config.gameSettings);
        else if (key == "visualSettings")
            problem = ReadRecord(value, "visualSettings", "VisualSettings", kVisualSettingsFields,
                                 config.visualSettings);
        else if (key == "playerVariables")
            problem = ReadRecord(value, "playerVariables", "PlayerVariables", kPlayerVariablesFields,
                                 config.playerVariables);
        else
            problem = "GameConfig: unknown field \"" + key + "\"";
        // ReadRecord has already named the record and field; the file name goes in front here,
        // once for all cases.
        if (problem) {
            result.error = where + ": " + *problem;
            return result;
        }
    }
    result.config = config;
    return result;
}

GameConfigReadResult ReadGameConfig(const fs::path& file) {
    // Binary mode passes the bytes to the parser without newline translation.
    std::ifstream in(file, std::ios::binary);
    if (!in) return {std::nullopt, file.string() + ": cannot open: " + std::strerror(errno)};
    std::ostringstream text;
    // An empty file gives an empty string here, which ParseGameConfig then reports as malformed
    // JSON.
    text << in.rdbuf();
    if (in.bad()) return {std::nullopt, file.string() + ": cannot read: " + std::strerror(errno)};
    return ParseGameConfig(text.str(), file.string());
}

// Indents by two spaces and ends with a newline. The section names must stay equal to the keys
// ParseGameConfig compares against.
std::string GameConfigToJsonText(const GameConfig& config) {
    Json root = Json::object();
    root["gameSettings"] = WriteRecord(kGameSettingsFields, config.gameSettings);
    root["visualSettings"] = WriteRecord(kVisualSettingsFields, config.visualSettings);
    root["playerVariables"] = WriteRecord(kPlayerVariablesFields, config.playerVariables);
    return root.dump(2) + "\n";
}

// Replaces the file in one step: a reader sees the old content or the complete new one. Returns
// false with the reason in error; a failure up to and including the rename leaves the old file as
// it was.
bool SaveGameConfig(const GameConfig& config, const fs::path& file, std::string& error) {
    const std::string text = GameConfigToJsonText(config);
    // The temporary file sits beside the target because rename cannot cross file systems. The
    // process id keeps two processes from writing to the same one.
    const fs::path temp = file.string() + ".tmp-" + std::to_string(::getpid());
    // Puts errno into the message, so it must be called while errno still belongs to the failed
    // call. The message is built before unlink, which may change errno.
    auto failWith = [&](const std::string& what) {
        error = file.string() + ": " + what + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    };
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return failWith("cannot create temporary file " + temp.string());
    const char* data = text.data();
    std::size_t left = text.size();
    // write may accept only part of the data: if 600 of 1000 bytes go out, the next round
    // continues with the remaining 400.
    while (left > 0) {
        const ssize_t n = ::write(fd, data, left);
        // A signal interrupted the call before it wrote anything, so the same bytes are tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as a failure too; otherwise the loop could spin without progress.
        if (n <= 0) {
            // close may overwrite errno, so the cause of the failed write is kept for failWith.
            const int saved = errno;
            ::close(fd);
            errno = saved;
            return failWith("cannot write");
        }
        data += n;
        left -= static_cast<std::size_t>(n);
    }
    // The data has to reach the disk before the rename; otherwise a crash could leave the final
    // name on an incomplete file.
    if (::fsync(fd) != 0) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return failWith("cannot flush");
    }
    // close can still report a delayed write error, so its result decides whether the old file may
    // be replaced.
    if (::close(fd) != 0) return failWith("cannot close");
    if (::rename(temp.c_str(), file.c_str()) != 0) return failWith("cannot replace");
    // Make the rename itself durable.
    fs::path dir = file.parent_path();
    // A bare name such as "GameConfig.json" has an empty parent path, which open would refuse.
    if (dir.empty()) dir = ".";
    // Best effort: the new file is already in place, so a directory that cannot be opened or
    // flushed does not turn the save into a failure.
    if (const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

}  // namespace Tamsel
