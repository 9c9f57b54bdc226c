#pragma once
// Readable C++ type names for object names and log lines.
#include <string>
#include <typeinfo>

namespace Corvane::Lite::AntiPattern {

/// The full, demangled name of a type ("Corvane::Lite::Utils::SaveSystemJson").
std::string FullTypeName(const std::type_info& type);

}  // namespace Corvane::Lite::AntiPattern
