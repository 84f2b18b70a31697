// SPDX-License-Identifier: MIT
// The attitude director's value callbacks, mouse handlers and the operations they share.
#pragma once

#include "frame/gauge.h"

// Flight director command bars.
double RollCommand(HostVariable* variable);
double PitchCommand(HostVariable* variable);

// Flight mode annunciator, run once per evaluation of the speed-deviation pointer.
enum class RadioMode { Nav, Apr, Bc };
void UpdateAnnunciator();
void UpdateLateralModes();
void UpdateVerticalModes();
void CheckHeadingCapture();
void CheckRadioCapture(RadioMode mode);
void CheckAltitudeCapture();
void CheckSpeedCapture();
void CheckGlideSlopeCapture();

// Radio altitude, decision height and marker readouts.
double ComputeRadioAltitude(double altitudeMetres, double groundElevation, double offsetFeet);
double UpdateRadioAltitude(HostVariable* variable);
double RadioAltitudeLabelValue(HostVariable* variable);
double UpdateDecisionHeightText(HostVariable* variable);
double GetDecisionHeightAlertState(HostVariable* variable);
double UpdateMarkerLetter(HostVariable* variable);
double LimitRunwayDeviation(HostVariable* variable);
double RunwayHeight(HostVariable* variable);

// Attitude, deviation and speed pointers.
double LimitSpherePitch(HostVariable* variable);
double BankPointerAngle(HostVariable* variable);
double SpeedDeviationValue(HostVariable* variable);
double GetLocalizerScaleState(HostVariable* variable);
double GetGlideSlopeScaleState(HostVariable* variable);
double LimitTurnValue(HostVariable* variable);

// The value function of the texts whose drawn value is the callback's result as it stands.
double IdentityValue(double value);

// Switch and click areas.
int32_t OnUpClick(GaugePoint* position, uint32_t event);
int32_t OnDownClick(GaugePoint* position, uint32_t event);
int32_t OnFdOnSwitch(GaugePoint* position, uint32_t event);
int32_t OnFdHeadingSelectSwitch(GaugePoint* position, uint32_t event);
int32_t OnAltitudeReadoutSwitch(GaugePoint* position, uint32_t event);

// The instrument's own work in the gauge routines.
void InstallInstrument();
void RegisterStandaloneVariables();
void KillInstrument();
