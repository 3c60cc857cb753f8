// What a script does to the world outside the engine through the standard
// file routines, and the seam through which a session keeps its record.
//
// A session that can be replayed (its journal) must see the same results
// of these routines on replay as it saw when they first ran, and must not
// do again what they did: each routine hands the act to the run's effects
// keeper as `perform`, which either runs it and records the result, or
// gives back the recorded result without running it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace mirvex::script {

enum class TScriptEffect : std::uint8_t {
    FileWrite,      // SaveStringToFile: Number 0 done, 1 failed
    FileAppend,     // AppendStringToFile: Number 0 done, 1 not opened, 2 not written
    FileRead,       // LoadStringFromFile: Number 0 read (Text the content), 1 failed, 2 too long
    FileExists,     // FileExists: Number 1 yes, 0 no
    FileDelete,     // DeleteFile: Number 1 deleted
    FileRename,     // RenameFile: Number 1 renamed
    FolderCreate,   // CreateDir: Number 1 created
    FolderRemove,   // RemoveDir: Number 1 removed
    FolderChange,   // ChDir, SetCurrentDir: Number 1 changed
    CurrentFolder,  // GetCurrentDir: Text the folder
    FileSearch,     // FileSearch: Text the name found
};

struct TEffectResult {
    std::int64_t Number = 0;
    std::string Text;
};

class IScriptEffects {
public:
    virtual ~IScriptEffects() = default;
    // Runs `perform` and keeps its result, or, when the run is a replay,
    // gives the kept result without running it and passes that result to
    // `replayed` (when given), which restores state of this process that
    // `perform` would have changed (the current folder).
    virtual TEffectResult Effect(TScriptEffect kind, const std::function<TEffectResult()>& perform,
                                 const std::function<void(const TEffectResult&)>& replayed) = 0;
};

}  // namespace mirvex::script
