// Reading system variables as numbers, Booleans and texts with the
// conversions of variants (a fraction rounds to the nearest integer, ties
// to even).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "util/Variant.h"

namespace mirvex {

std::int64_t VarInt(const TVariant& v);
double VarFloat(const TVariant& v);
bool VarBool(const TVariant& v);
// Null (and arrays) have no text.
std::optional<std::string> VarText(const TVariant& v);

// Sums and products as variants compute them: two integers (or Booleans)
// give an integer, anything else a real number.
TVariant VarAdd(const TVariant& a, const TVariant& b);
TVariant VarMul(const TVariant& a, const TVariant& b);

}  // namespace mirvex
