// SPDX-License-Identifier: MIT
// The throttle quadrant's lever handlers and the pointer-to-throttle mapping they share.
#pragma once

#include <cstdint>

#include "frame/gauge.h"

// Throttle events of engines 1 to 4, and the range of values they carry.
constexpr uint32_t ThrottleEventEngine1 = 0x1011C;
constexpr int32_t ThrottleMaximum = 16383;
constexpr int32_t ThrottleMinimum = -4096;

// The throttle value for a pointer at row y of a quadrant `height` rows tall: the top edge is full
// forward thrust, the bottom edge full reverse, and positions beyond either edge hold to that end.
int32_t ThrottleFromPointer(int64_t y, int64_t height);

int32_t Lever1Handler(GaugePoint* position, uint32_t event);
int32_t Lever2Handler(GaugePoint* position, uint32_t event);
int32_t Lever3Handler(GaugePoint* position, uint32_t event);
int32_t Lever4Handler(GaugePoint* position, uint32_t event);
