// Reading system variables as numbers, Booleans and texts with the
// conversions of variants (a fraction rounds to the nearest integer, ties
// to even).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "util/Variant.h"

namespace mirvex {

// A script's 64-bit value where a 32-bit one goes: an index outside the
// 32-bit range is no index (-1); other values are clamped.
inline int Index32(std::int64_t v) { return v < INT32_MIN || v > INT32_MAX ? -1 : static_cast<int>(v); }
inline std::int32_t Clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}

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
