// The standard initial Blowfish tables that every key schedule starts from.
#pragma once

#include <cstdint>

namespace blowfish {

extern const uint32_t kInitialP[18];
extern const uint32_t kInitialS[4][256];

}  // namespace blowfish
