// The user list of simulate and bundle.
#include "UsersYaml.h"

#include <yaml-cpp/yaml.h>

#include <stdexcept>

#include "YamlSupport.h"
#include "util/Cp1251.h"

namespace mirvex::tools {
namespace {

// Keeps the mark of the offending node, so that ReadUsersYaml can put the file position in front
// of the message.
struct TUsersError : std::runtime_error {
    TUsersError(const YAML::Node& at, const std::string& message)
        : std::runtime_error(message), Mark(at.Mark()) {}
    YAML::Mark Mark;
};

std::string At(const YAML::Mark& mark) {
    return mark.line < 0 ? std::string() : ":" + std::to_string(mark.line + 1) + ":" + std::to_string(mark.column + 1);
}

// The scalar is read as UTF-8 and stored as CP1251. A node that cannot convert makes yaml-cpp
// throw, and ReadUsersYaml reports that as a value of the wrong kind.
std::string Text(const YAML::Node& node) { return Utf8ToCp1251(node.as<std::string>()); }

// Walks the list depth first: a group's "users" are all added under it before the next sibling is
// read. When an item has both "group" and "name", "group" wins.
void AddUnits(TUserCategory& parent, TUsers& users, const YAML::Node& list) {
    if (!list.IsSequence()) throw TUsersError(list, "ожидается список пользователей и групп");
    for (const YAML::Node& item : list) {
        if (!item.IsMap()) throw TUsersError(item, "каждый элемент списка пользователей — словарь");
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
            throw TUsersError(item, "у элемента нужен ключ «name» (пользователь) или «group» (группа)");
        }
        // An explicit id applies to groups and users alike. Ids below 2 and ids already found by
        // FindById are refused. LastId only grows, so ids 5 then 3 leave it at least 5.
        if (item["id"]) {
            const auto id = item["id"].as<std::int32_t>();
            if (id <= 1 || users.FindById(id)) throw TUsersError(item["id"], "номер пользователя " + std::to_string(id) + " уже занят (или меньше 2)");
            unit->UserId = id;
            users.LastId = std::max(users.LastId, id);
        }
    }
}

}  // namespace

// Syntax errors come back from LoadYamlFile as fields; errors found while walking the tree come as
// exceptions. Both end up as "path:line:col: ошибка: …". Units added before an error stay in
// `users`.
std::string ReadUsersYaml(const std::string& path, TUsers& users) {
    try {
        YAML::Node root;
        TYamlSyntaxError syntax;
        if (!LoadYamlFile(path, root, syntax))
            return path + (syntax.Line > 0 ? ":" + std::to_string(syntax.Line) + ":" + std::to_string(syntax.Column) : "") +
                   ": ошибка: " + syntax.Text;
        // The whole list, or {label: ..., users: [...]} for the root's label.
        if (root.IsMap()) {
            // The root label is set before any units are read.
            if (root["label"]) users.Root().ChildLabel = Text(root["label"]);
            AddUnits(users.Root(), users, root["users"]);
        } else {
            AddUnits(users.Root(), users, root);
        }
        return std::string();
    } catch (const TUsersError& e) {
        return path + At(e.Mark) + ": ошибка: " + e.what();
    } catch (const YAML::Exception& e) {
        return path + At(e.mark) + ": ошибка: " +
               (e.msg == YAML::ErrorMsg::BAD_CONVERSION ? std::string("значение не того вида") : "ошибка чтения YAML: " + e.msg);
    }
}

}  // namespace mirvex::tools
