// SPDX-License-Identifier: MIT
// The demo's airfield: a runway with its localizer, glide slope and marker beacons, a VOR, terrain.
#pragma once

#include <cstdint>

namespace panel::demo {

// Positions are metres east (x) and north (y) of the runway threshold; heights metres above sea.
struct GroundPoint {
  double x = 0.0;
  double y = 0.0;
};

// What the one navigation receiver is listening to: the VOR until approach or back-course hold
// asks for the runway's localizer, as an airliner's radios are retuned for the approach.
enum class NavTuning { Vor, Localizer };

// What the navigation receiver and the marker receiver give at one place.
struct RadioReception {
  double lateralDeviation = 0.0;     // 40: the course lies to the right when positive; ±127
  double glideSlopeDeviation = 0.0;  // 41: the glide slope lies below when positive; ±127
  bool lateralReceived = false;      // false: no usable course, the receiver's flag is up
  bool glideSlopeReceived = false;
  int32_t marker = 0;             // 354: 0 none, 1 outer, 2 middle, 3 inner
  double crossTrackMetres = 0.0;  // distance to the tuned course line, positive when it lies right
  double courseDegrees = 0.0;     // the course the lateral deviation is measured against
  double glidePathErrorMetres = 0.0;  // height above the glide path, positive above
};

namespace field {

constexpr double kRunwayCourse = 90.0;  // degrees, the direction of landing
constexpr double kRunwayLength = 3000.0;
constexpr double kElevation = 50.0;  // the runway and its surroundings, metres
constexpr double kLocalizerAntennaAlong = kRunwayLength + 300.0;  // beyond the far end
constexpr double kLocalizerHalfWidth = 2.5;  // degrees either side for full deflection
constexpr double kLocalizerSector = 35.0;    // degrees either side in which it is received
constexpr double kLocalizerRange = 33000.0;
constexpr double kGlideSlopeAntennaAlong = 300.0;  // abeam the touchdown zone
constexpr double kGlideSlopeAngle = 3.0;
constexpr double kGlideSlopeHalfWidth = 0.7;  // degrees above or below for full deflection
constexpr double kGlideSlopeSector = 8.0;
constexpr double kGlideSlopeRange = 18500.0;
constexpr GroundPoint kVor{-6700.0, -4100.0};
constexpr double kVorHalfWidth = 10.0;
constexpr double kVorRange = 42000.0;       // a terminal VOR, heard within about 22 NM
constexpr double kMarkerCorridor = 1500.0;  // lateral distance within which a marker is heard

struct MarkerBeacon {
  int32_t code;
  double along;  // metres before the threshold
};
// The three beacons from far to near; each is heard in a cone above it.
constexpr MarkerBeacon kMarkers[] = {{1, 7400.0}, {2, 1050.0}, {3, 300.0}};

}  // namespace field

// Terrain height in metres: flat around the airfield, a ridge under the arrival and a low hill
// under the final approach.
double GroundElevation(GroundPoint where);

// The receivers' indications for an aircraft at `where`, `height` metres above sea level, with
// the receiver tuned as given and `selectedCourse` set on the VOR's course selector.
RadioReception Receive(GroundPoint where, double height, NavTuning tuning, double selectedCourse);

// Height of the glide path above sea level at a point on or near the extended centre line.
double GlidePathHeight(GroundPoint where);

}  // namespace panel::demo
