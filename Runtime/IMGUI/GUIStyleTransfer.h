#pragma once
// The stored form of a native style ("GUIStyle": its name, the eight states with their background
// textures and text colours, the four offsets, the font and the layout settings; the clip offset is
// never stored) and its installation as the twin of the managed GUIStyle in script fields.
//
// Main thread, at start-up, before any script's fields are transferred.

// Gives the script-field transfers the style routines; idempotent.
void InstallGUIStyleScriptRoutines();
