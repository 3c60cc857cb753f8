// The user list of simulate and bundle.
#include "UsersYaml.h"

#include <yaml-cpp/yaml.h>

#include <stdexcept>

#include "util/Cp1251.h"

namespace mirvex::tools {
namespace {

struct TUsersError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string Text(const YAML::Node& node) { return Utf8ToCp1251(node.as<std::string>()); }

void AddUnits(TUserCategory& parent, TUsers& users, const YAML::Node& list) {
    if (!list.IsSequence()) throw TUsersError("users: a list of users and groups is expected");
    for (const YAML::Node& item : list) {
        if (!item.IsMap()) throw TUsersError("users: each entry is a mapping");
        TCustomUserUnit* unit = nullptr;
        if (item["group"]) {
            TUserCategory* group = parent.AddCategory();
            group->Name = Text(item["group"]);
            if (item["label"]) group->ChildLabel = Text(item["label"]);
            if (item["users"]) AddUnits(*group, users, item["users"]);
            unit = group;
        } else if (item["name"]) {
            TUser* user = parent.AddUser();
            user->Name = Text(item["name"]);
            if (item["password"]) user->Password = Text(item["password"]);
            unit = user;
        } else {
            throw TUsersError("users: an entry needs \"name\" or \"group\"");
        }
        if (item["id"]) {
            const auto id = item["id"].as<std::int32_t>();
            if (id <= 1 || users.FindById(id)) throw TUsersError("users: identifier " + std::to_string(id) + " is taken");
            unit->UserId = id;
            users.LastId = std::max(users.LastId, id);
        }
    }
}

}  // namespace

std::string ReadUsersYaml(const std::string& path, TUsers& users) {
    try {
        const YAML::Node root = YAML::LoadFile(path);
        // The whole list, or {label: ..., users: [...]} for the root's label.
        if (root.IsMap()) {
            if (root["label"]) users.Root().ChildLabel = Text(root["label"]);
            AddUnits(users.Root(), users, root["users"]);
        } else {
            AddUnits(users.Root(), users, root);
        }
        return std::string();
    } catch (const TUsersError& e) {
        return path + ": " + e.what();
    } catch (const YAML::Exception& e) {
        return path + ": " + e.what();
    }
}

}  // namespace mirvex::tools
