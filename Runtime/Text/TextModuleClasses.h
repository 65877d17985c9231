#pragma once
// The text library's class registration: the font asset (class 128), whose class callbacks start and
// stop the font engine, and the GUIText element (class 132). Passed to StartObjectModel by every
// program built with the text library.
void RegisterTextModuleClasses();
