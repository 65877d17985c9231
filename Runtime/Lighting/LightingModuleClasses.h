#pragma once
// The lighting library's classes (Light); start-up calls it with the other modules' registrations.
void RegisterLightingModuleClasses();
