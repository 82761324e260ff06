// The weights of the tap-table methods, in one place. Offsets count chroma
// lines away from the row's own line in the row's direction; the 4- and
// 6-sample weights are in units of 1/32768 and add up to 32768.
#pragma once

#include "engine/reference/tap_kernels.h"

namespace quarv::taps {

using detail::Tap;

// Progressive methods 1 to 3 (method 0 copies the own line).
inline constexpr Tap p_2samples[] = {{0, 29491}, {1, 3277}};
inline constexpr Tap p_4samples[] = {{-1, -2748}, {0, 28462}, {1, 7635}, {2, -581}};
inline constexpr Tap p_6samples[] = {{-2, 987}, {-1, -4367}, {0, 29254},
                                     {1, 8880}, {2, -2228},  {3, 242}};

// Interlaced methods 6 to 11: near rows (y mod 4 in {0, 3}) and far rows.
inline constexpr Tap i_2samples_near[] = {{0, 7}, {1, 1}};
inline constexpr Tap i_2samples_far[] = {{0, 5}, {1, 3}};
inline constexpr Tap i_2samples_alt[] = {{0, 3}, {1, 1}};
inline constexpr Tap i_4samples_near[] = {{-1, -1963}, {0, 31626}, {1, 3245}, {2, -140}};
inline constexpr Tap i_4samples_far[] = {{-1, -2654}, {0, 23845}, {1, 12847}, {2, -1270}};
inline constexpr Tap i_6samples_near[] = {{-2, 670}, {-1, -2785}, {0, 31872},
                                          {1, 3954}, {2, -1003},  {3, 60}};
inline constexpr Tap i_6samples_far[] = {{-2, 998},  {-1, -4850}, {0, 25166},
                                         {1, 14412}, {2, -3472},  {3, 514}};
// The "(alt)" 4- and 6-sample methods use the progressive weights within the field.
inline constexpr const Tap (&i_4samples_alt)[4] = p_4samples;
inline constexpr const Tap (&i_6samples_alt)[6] = p_6samples;

inline constexpr Tap one_sample[] = {{0, 1}};

}  // namespace quarv::taps
