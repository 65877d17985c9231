#pragma once
// The lighting library's classes (Light, Skybox, RenderSettings, Projector); start-up calls it with the
// other modules' registrations.
void RegisterLightingModuleClasses();
