// The doctor's reads of the environment.
#pragma once

#include <cstdlib>
#include <string>

namespace vfkthumb {

// The variable's value, or `otherwise` when it is unset or empty.
inline std::string Environment(const char* name, const std::string& otherwise = {}) {
  const char* value = std::getenv(name);
  return value && *value ? value : otherwise;
}

}  // namespace vfkthumb
