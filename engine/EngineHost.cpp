// The login check and the simple host.
#include "EngineHost.h"

#include "util/Strings.h"
#include "util/UtilsUnit.h"

namespace mirvex {

bool CheckLogin(TLoginMode mode, const TUsers& users, std::int32_t& userId, std::int32_t passwordHash,
                int& errorCode, const std::string& name) {
    // errorCode is reset first, so a successful check leaves 0. AnyName accepts any non-blank name
    // and checks neither the list nor the password.
    errorCode = 0;
    switch (mode) {
        case TLoginMode::AnyName:
            if (Trim(name).empty()) {
                errorCode = 4;
                return false;
            }
            return true;
        case TLoginMode::ListedName: {
            if (Trim(name).empty()) {
                errorCode = 4;
                return false;
            }
            const TUser* user = users.FindByLoginName(name);
            if (!user) {
                errorCode = 1;
                return false;
            }
            // userId is set as soon as the name is found, so it changes even when the password
            // check then fails with code 2.
            userId = user->UserId;
            if (PasswordHash(user->Password) != passwordHash) {
                errorCode = 2;
                return false;
            }
            return true;
        }
        case TLoginMode::PickUser: {
            const TCustomUserUnit* unit = users.FindById(userId);
            // A category found by that identifier counts as no user and gives code 1.
            const auto* user = unit && !unit->IsCategory() ? static_cast<const TUser*>(unit) : nullptr;
            if (user && PasswordHash(user->Password) == passwordHash) return true;
            errorCode = user ? 2 : 1;
            return false;
        }
        // A login mode not handled above is accepted without any check.
        default: return true;
    }
}

void TSimpleHost::GetLoginInfo(TLoginMode& mode, std::string& prompt, TUsers& users) {
    mode = Settings.LoginMode;
    prompt = Settings.LoginPrompt;
    (void)users.CopyFrom(Users);
}

bool TSimpleHost::CheckLogin(std::int32_t& userId, std::int32_t passwordHash, int& errorCode, const std::string& name) {
    return mirvex::CheckLogin(Settings.LoginMode, Users, userId, passwordHash, errorCode, name);
}

const TCustomUserUnit* TSimpleHost::FindUser(std::int32_t userId) { return Users.FindById(userId); }

}  // namespace mirvex
