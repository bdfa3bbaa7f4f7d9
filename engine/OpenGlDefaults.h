#pragma once

// Process-wide OpenGL set-up that every video surface relies on: contexts shared
// between widgets and an OpenGL 3.3 core, double-buffered default format.
// Must run before the application object is created.
void configureSharedOpenGl();
