#pragma once
// Colour conversions of colour property values. Only the red, green and blue channels are converted,
// and only while the active colour space is linear; alpha never is. Pure; any thread.

float GammaToLinearValue(float value);
float LinearToGammaValue(float value);
// True when colour properties are stored converted (the active colour space is linear).
bool ColorPropertiesAreLinear();
