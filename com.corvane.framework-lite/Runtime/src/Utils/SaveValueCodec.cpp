/*
 * Supplies readable C++ type names and the exception for stored JSON of the wrong kind.
 */
#include "Corvane/Lite/Utils/SaveValueCodec.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace Corvane::Lite::Utils::detail {

std::string DemangledTypeName(const std::type_info& type) {
    int status = 0;
    // The demangler allocates its result with malloc, so free must release it, not delete.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

void ThrowTypeMismatch(const nlohmann::json& json, const std::string& typeName) {
    // A JSON string with typeName "int" gives "stored JSON string cannot be read as int".
    throw SaveDecodeError(std::string("stored JSON ") + json.type_name() + " cannot be read as " + typeName);
}

}  // namespace Corvane::Lite::Utils::detail
