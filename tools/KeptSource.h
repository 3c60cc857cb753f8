// The source folder of a test kept inside its package, byte for byte: the
// folder packed into one archive entry, and the folder written back from it.
#pragma once

#include <map>
#include <string>

#include "util/Stream.h"

namespace mirvex::tools {

// Packs every file under `folder` into a zip image with the usual
// signatures (names relative, "/" between parts, UTF-8). Left out: hidden
// files and folders (".git"), test packages ("*.mxt", the one being built
// among them) and `skip`. `replace` gives the bytes of some files instead
// of what is on the disk (keyed by relative path). Returns an error text,
// empty on success.
std::string PackSourceFolder(const std::string& folder, const std::string& skip,
                             const std::map<std::string, std::string>& replace, TBytes& image);

// Writes the files of an image made by PackSourceFolder under `folder`.
// A name that would leave the folder is refused before anything is written.
// Returns an error text, empty on success.
std::string UnpackSourceFolder(const TBytes& image, const std::string& folder);

}  // namespace mirvex::tools
