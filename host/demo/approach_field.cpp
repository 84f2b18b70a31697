// SPDX-License-Identifier: MIT
// The demo airfield's geometry: where each radio aid puts its beam and what the receivers show.
#include "host/demo/approach_field.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace panel::demo {
namespace {

constexpr double kDegree = std::numbers::pi / 180.0;

struct CourseFrame {
  GroundPoint forward;  // along the course
  GroundPoint left;
};

CourseFrame FrameOf(double courseDegrees) {
  const double c = courseDegrees * kDegree;
  return {{std::sin(c), std::cos(c)}, {-std::cos(c), std::sin(c)}};
}

double Dot(GroundPoint a, GroundPoint b) { return a.x * b.x + a.y * b.y; }
GroundPoint Minus(GroundPoint a, GroundPoint b) { return {a.x - b.x, a.y - b.y}; }
GroundPoint Along(double metres) {
  const CourseFrame runway = FrameOf(field::kRunwayCourse);
  return {runway.forward.x * metres, runway.forward.y * metres};
}

double FullScale(double angle, double halfWidth) {
  return std::clamp(angle / halfWidth * 127.0, -127.0, 127.0);
}

// A smooth hill: its full height at the centre, nothing beyond the radius.
double Hill(GroundPoint where, GroundPoint centre, double radius, double height) {
  const double d = std::hypot(where.x - centre.x, where.y - centre.y) / radius;
  if (d >= 1.0) return 0.0;
  const double c = std::cos(d * std::numbers::pi / 2.0);
  return height * c * c;
}

void ReceiveLocalizer(GroundPoint where, double height, RadioReception& reception) {
  const CourseFrame runway = FrameOf(field::kRunwayCourse);
  const GroundPoint fromLocalizer = Minus(where, Along(field::kLocalizerAntennaAlong));
  const double before = -Dot(fromLocalizer, runway.forward);
  const double left = Dot(fromLocalizer, runway.left);
  const double offCourse = std::atan2(left, before) / kDegree;
  reception.courseDegrees = field::kRunwayCourse;
  reception.crossTrackMetres = left;
  reception.lateralReceived = before > 0.0 && std::abs(offCourse) < field::kLocalizerSector &&
                              std::hypot(before, left) < field::kLocalizerRange;
  reception.lateralDeviation = FullScale(offCourse, field::kLocalizerHalfWidth);

  const GroundPoint fromGlideSlope = Minus(where, Along(field::kGlideSlopeAntennaAlong));
  const double beforeSlope = -Dot(fromGlideSlope, runway.forward);
  const double leftOfSlope = Dot(fromGlideSlope, runway.left);
  reception.glidePathErrorMetres = height - GlidePathHeight(where);
  reception.glideSlopeReceived =
      beforeSlope > 0.0 &&
      std::abs(std::atan2(leftOfSlope, beforeSlope) / kDegree) < field::kGlideSlopeSector &&
      std::hypot(beforeSlope, leftOfSlope) < field::kGlideSlopeRange;
  {
    // Outside its coverage the needle rests at full deflection on the side the geometry gives,
    // never at a centred zero that would read as being on the path.
    const double elevationAngle =
        std::atan2(height - field::kElevation, std::hypot(beforeSlope, leftOfSlope)) / kDegree;
    reception.glideSlopeDeviation =
        FullScale(elevationAngle - field::kGlideSlopeAngle, field::kGlideSlopeHalfWidth);
  }
}

void ReceiveVor(GroundPoint where, double selectedCourse, RadioReception& reception) {
  const CourseFrame course = FrameOf(selectedCourse);
  const GroundPoint fromStation = Minus(where, field::kVor);
  const double before = -Dot(fromStation, course.forward);
  const double left = Dot(fromStation, course.left);
  reception.courseDegrees = selectedCourse;
  reception.crossTrackMetres = left;
  reception.lateralReceived = std::hypot(before, left) < field::kVorRange;
  // Flying the course away from the station reads the same way as flying it towards it.
  const double offCourse = std::atan2(left, std::abs(before)) / kDegree;
  reception.lateralDeviation = FullScale(offCourse, field::kVorHalfWidth);
}

int32_t MarkerOverhead(GroundPoint where, double height) {
  const CourseFrame runway = FrameOf(field::kRunwayCourse);
  const double before = -Dot(where, runway.forward);
  if (std::abs(Dot(where, runway.left)) > field::kMarkerCorridor) return 0;
  // Each beacon radiates a cone of about 40 degrees either side of the vertical.
  const double halfWidth = std::max(60.0, (height - field::kElevation) * std::tan(40.0 * kDegree));
  for (const field::MarkerBeacon& beacon : field::kMarkers) {
    if (std::abs(before - beacon.along) < halfWidth) return beacon.code;
  }
  return 0;
}

}  // namespace

double GroundElevation(GroundPoint where) {
  return field::kElevation + Hill(where, {-32000.0, 9000.0}, 7000.0, 260.0) +
         Hill(where, {-9000.0, 600.0}, 2500.0, 40.0);
}

double GlidePathHeight(GroundPoint where) {
  const CourseFrame runway = FrameOf(field::kRunwayCourse);
  const double before = -Dot(Minus(where, Along(field::kGlideSlopeAntennaAlong)), runway.forward);
  return field::kElevation + std::max(0.0, before) * std::tan(field::kGlideSlopeAngle * kDegree);
}

RadioReception Receive(GroundPoint where, double height, NavTuning tuning, double selectedCourse) {
  RadioReception reception;
  if (tuning == NavTuning::Localizer) {
    ReceiveLocalizer(where, height, reception);
  } else {
    ReceiveVor(where, selectedCourse, reception);
  }
  reception.marker = MarkerOverhead(where, height);
  return reception;
}

}  // namespace panel::demo
