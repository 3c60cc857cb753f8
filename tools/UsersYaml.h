// A user list written in YAML: groups (with the label of their children)
// holding users (with passwords) and further groups.
#pragma once

#include <string>

#include "model/Users.h"

namespace mirvex::tools {

// Adds the list at `path` to `users`; returns an error text, empty on success.
std::string ReadUsersYaml(const std::string& path, TUsers& users);

}  // namespace mirvex::tools
