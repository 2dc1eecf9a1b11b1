// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The probe's millisecond clock: monotonic, and only its low 32 bits count,
// so the elapsed time between two readings is taken modulo 2^32.

#include <cstdint>

std::uint32_t MillisecondClock();

inline std::uint32_t ElapsedMs(std::uint32_t earlier, std::uint32_t later) { return later - earlier; }
