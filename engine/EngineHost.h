// What the testing engine asks of its host: the login data and check, a
// user's record, saving a finished session, and going back to the start.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/SelfSettings.h"
#include "model/Users.h"
#include "statistics/SingleRecord.h"

namespace mirvex {

class ITestClientHost {
public:
    virtual ~ITestClientHost() = default;
    // OnGetLoginInfo: the login mode, the prompt, and a copy of the users.
    virtual void GetLoginInfo(TLoginMode& mode, std::string& prompt, TUsers& users) = 0;
    // OnCheckLogin: may change `userId` (a name found in the list); sets
    // `errorCode` when it refuses (1 unknown user, 2 wrong password,
    // 3 access denied, 4 empty name).
    virtual bool CheckLogin(std::int32_t& userId, std::int32_t passwordHash, int& errorCode,
                            const std::string& name) = 0;
    // OnFindUser: the unit with that identifier, or null.
    virtual const TCustomUserUnit* FindUser(std::int32_t userId) = 0;
    // OnLoginAttemptsExhausted: the program gives up.
    virtual void LoginAttemptsExhausted() = 0;
    // OnBackToStart: the user interface returns to its start-up choice.
    virtual void BackToStart() = 0;
    // OnSaveResult: the finished session's record, to be stored.
    virtual void SaveResult(const TSingleRecord& record) = 0;
};

// The login check of the stand-alone program, shared by the program and
// the tools: a free name must not be blank; a listed name needs its
// password; a user picked from the tree needs its password.
bool CheckLogin(TLoginMode mode, const TUsers& users, std::int32_t& userId, std::int32_t passwordHash,
                int& errorCode, const std::string& name);

// A host that serves the stand-alone settings and the user list and keeps
// what it is told, for tools and tests; SaveResult and the two endings are
// recorded, not acted upon.
class TSimpleHost : public ITestClientHost {
public:
    TSelfSettings Settings;
    TUsers Users;
    int BackToStartCount = 0;
    bool AttemptsExhausted = false;
    std::vector<TSingleRecord> Saved;

    void GetLoginInfo(TLoginMode& mode, std::string& prompt, TUsers& users) override;
    bool CheckLogin(std::int32_t& userId, std::int32_t passwordHash, int& errorCode, const std::string& name) override;
    const TCustomUserUnit* FindUser(std::int32_t userId) override;
    void LoginAttemptsExhausted() override { AttemptsExhausted = true; }
    void BackToStart() override { ++BackToStartCount; }
    void SaveResult(const TSingleRecord& record) override { Saved.push_back(record); }
};

}  // namespace mirvex
